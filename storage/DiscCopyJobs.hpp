#pragma once

#include "storage/FileSystem.hpp"
#include "storage/ILongProcessListener.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The long file jobs that move projects, records and files between the work folder and the
// instrument disc, built from the crash-safe steps (an interrupted copy leaves "error.km7" in
// its destination, which the next listing deletes), and the runner that puts one job on a
// worker thread under a progress view. A job ends done, cancelled or failed: a cancel is never
// reported as success.
namespace k6120 {

// (source path, destination path) of one item of a copy.
struct CopyItem {
    std::wstring source;
    std::wstring destination;
};

enum class JobResult { Done, Cancelled, Failed };

struct JobOutcome {
    JobResult result = JobResult::Done;
    int code = 0;  // the file error code of a failed job; 0 otherwise
};

// Copies one file or folder to the destination crash-safe: an existing destination keeps its
// old content until the new one is complete and then gets it in one step, so a failure, a cancel
// or a crash leaves the old or the new content under the name, never neither. 0, a code (with
// `step` naming the failing step), or 0 with `cancelled` set when the listener's cancel stopped it.
int CopyItemData(const std::wstring& source, const std::wstring& destination, ILongProcessListener* listener,
                 FsError& record, const char*& step, bool& cancelled);

// Base of the long file jobs: holds the listener, answers a file error code from Run, keeps the
// failure record of the failing step and a message text, and remembers a stop on cancel.
class LongProcess {
public:
    virtual ~LongProcess() = default;
    LongProcess(const LongProcess&) = delete;
    LongProcess& operator=(const LongProcess&) = delete;

    // 0 when every item was handled or the job stopped on cancel (WasCancelled tells which).
    virtual int Run() = 0;

    void SetListener(ILongProcessListener* listener) { m_listener = listener; }
    ILongProcessListener* GetListener() const { return m_listener; }
    const FsError& GetFailure() const { return m_failure; }
    // The account of the failing step shown under the error's text (the path, or the copier's
    // three lines).
    const std::wstring& GetMessage() const { return m_message; }
    bool WasCancelled() const { return m_cancelled; }

protected:
    explicit LongProcess(ILongProcessListener* listener) : m_listener(listener) {}
    bool IsCancelRequested() const { return m_listener != nullptr && m_listener->IsCancelled(); }
    // Marks the stop on cancel; answers 0 (the job's code on cancel).
    int StopOnCancel();
    void ResetListener(std::uint64_t total);
    // Remembers the step that failed; answers its code.
    int FailedStep(int code, const char* step, const std::wstring& path);

    ILongProcessListener* m_listener = nullptr;
    FsError m_failure;
    std::wstring m_message;
    bool m_cancelled = false;
};

// Copies the listed names from the source folder into the destination folder; 13 for an empty
// list; the size limit refuses files above FILE_SIZE_LIMIT with 23.
class Copier : public LongProcess {
public:
    Copier(std::wstring sourceFolder, std::wstring destinationFolder, std::vector<std::wstring> names,
           bool sizeLimit, ILongProcessListener* listener);
    int Run() override;

private:
    std::wstring m_sourceFolder;
    std::wstring m_destinationFolder;
    std::vector<std::wstring> m_names;
    bool m_sizeLimit;
};

// Copies (source, destination) pairs, with hooks around each item. A failing step leaves a
// description of three lines: the source, the destination and the step's name.
class CopierEx : public LongProcess {
public:
    explicit CopierEx(ILongProcessListener* listener, bool sizeLimit = false);
    CopierEx(std::vector<CopyItem> items, bool sizeLimit, ILongProcessListener* listener);
    void Add(CopyItem item) { m_items.push_back(std::move(item)); }
    std::vector<CopyItem>& Items() { return m_items; }
    void SetSizeLimit(bool on) { m_sizeLimit = on; }
    int Run() override;

protected:
    // Before the byte total is worked out (a kind fills or checks its list here); a non-zero code
    // ends the job with it.
    virtual int Prepare() { return 0; }
    // Before the free-space check and after the copy of one item; a non-zero code stops the job.
    virtual int OnCopyBegin(const std::wstring& source, const std::wstring& destination) { return 0; }
    virtual int OnCopyEnd(const std::wstring& source, const std::wstring& destination) { return 0; }

private:
    // The description of a failed step; its code.
    int Describe(int code, const CopyItem& item, const char* step);

    std::vector<CopyItem> m_items;
    bool m_sizeLimit;
};

// Deletes each name from the first folder (when given) and then from the second (when given).
class Deleter : public LongProcess {
public:
    Deleter(std::wstring firstFolder, std::wstring secondFolder, std::vector<std::wstring> names,
            ILongProcessListener* listener);
    int Run() override;

private:
    std::wstring m_first;
    std::wstring m_second;
    std::vector<std::wstring> m_names;
};

// Copies project folders from the source folder into the destination folder; when a required
// file name is given, that file is deleted from both copies afterwards. 13 for an empty list.
class Importer : public LongProcess {
public:
    Importer(std::wstring sourceFolder, std::wstring destinationFolder, std::wstring requiredFile,
             std::vector<FindData> folders, ILongProcessListener* listener);
    int Run() override;

private:
    std::wstring m_sourceFolder;
    std::wstring m_destinationFolder;
    std::wstring m_requiredFile;
    std::vector<FindData> m_folders;
};

// Imports the listed files of the source folder into the destination folder, replacing an
// older file crash-safe; after each file its companion "<name>.import" on the source side is
// deleted (the sign that the file waits to be imported). The imported files stay. 13 for an
// empty list.
class ImporterFiles : public LongProcess {
public:
    ImporterFiles(std::wstring sourceFolder, std::wstring destinationFolder, std::vector<std::wstring> names,
                  ILongProcessListener* listener);
    int Run() override;

private:
    std::wstring m_sourceFolder;
    std::wstring m_destinationFolder;
    std::vector<std::wstring> m_names;
};

// One conversion of a source file or folder into a destination (a record into CSV, ...). Size
// tells the bytes of work in advance; Run reports them to the listener as it goes.
class Converter : public LongProcess {
public:
    virtual std::uint64_t Size() = 0;
    const std::wstring& GetSource() const { return m_source; }
    const std::wstring& GetDestination() const { return m_destination; }

protected:
    Converter(std::wstring source, std::wstring destination, ILongProcessListener* listener)
        : LongProcess(listener), m_source(std::move(source)), m_destination(std::move(destination))
    {
    }

    std::wstring m_source;
    std::wstring m_destination;
};

// Makes the converter of one item of a Conversion.
class ConverterCreator {
public:
    virtual ~ConverterCreator() = default;
    virtual std::shared_ptr<Converter> Create(const std::wstring& source, const std::wstring& destination,
                                              ILongProcessListener* listener) = 0;
};

// Runs one converter per listed name (source folder\name into destination folder\name), made by
// the creator when the job is built. The byte total grows by each converter's Size; the done
// count is set to the planned value after each converter. Stops at the first failure, and with 0
// at a cancel.
class Conversion : public LongProcess {
public:
    Conversion(const std::wstring& sourceFolder, const std::wstring& destinationFolder,
               const std::vector<std::wstring>& names, std::shared_ptr<ConverterCreator> creator,
               ILongProcessListener* listener);
    int Run() override;
    const std::vector<std::shared_ptr<Converter>>& Converters() const { return m_converters; }

private:
    std::shared_ptr<ConverterCreator> m_creator;
    std::vector<std::shared_ptr<Converter>> m_converters;
};

// What the progress dialog shows of a job, registered by the GUI. Unset hooks show nothing and
// the caller waits for the job.
struct DiscJobView {
    // On the calling thread before the job starts; the view keeps the listener to cancel it.
    std::function<void(const std::wstring& text, ILongProcessListener& listener)> Started;
    // On the worker thread whenever the percent ((done + current) × 100 / total) changes.
    std::function<void(int percent)> Progress;
    // On the calling thread: runs the modal loop until `finished` holds (it is polled by the view).
    std::function<void(const std::function<bool()>& finished)> WaitModal;
    // On the calling thread after the job ended.
    std::function<void(const JobOutcome& outcome)> Ended;
};

// Registers the view; the previous one returns when the handle dies.
class DiscJobViewRegistration {
public:
    explicit DiscJobViewRegistration(DiscJobView view);
    ~DiscJobViewRegistration();
    DiscJobViewRegistration(const DiscJobViewRegistration&) = delete;
    DiscJobViewRegistration& operator=(const DiscJobViewRegistration&) = delete;

private:
    DiscJobView m_previous;
};

// The progress listener the runner gives a job: it passes percent changes to the view.
class DiscJobListener : public ILongProcessListener {
public:
    explicit DiscJobListener(std::function<void(int percent)> progress) : m_progress(std::move(progress)) {}
    void OnProgress() override;

private:
    std::function<void(int percent)> m_progress;
    int m_lastPercent = -1;
};

// Runs the job on a worker thread with the progress text, waits for it, and shows a failure in a
// message box (the code's text as heading, the job's message below) after logging the failing
// step. An exception inside the job is a failure with code 13.
JobOutcome RunDiscJob(const std::wstring& text, LongProcess& job);

// The outcome of a job that answered `code` (used by RunDiscJob, exposed for the tests).
JobOutcome MakeJobOutcome(const LongProcess& job, int code);

}  // namespace k6120
