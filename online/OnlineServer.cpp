/*
 * Serves measured readings and remote commands to clients over TCP, one client at a time per
 * service. OnlineServer listens on the port and, for each admitted peer, replaces the current
 * OnlineServerFn, which runs its connection on a thread of its own. There Run() receives a header,
 * HandleRequest() checks it and builds the answer, HandleCommand() talks to the packet queue and
 * the listener, and Run() sends the result. The send buffer belongs to the listening thread and
 * outlives the connections, so an unacknowledged packet is offered again after a reconnection.
 * ClientLogLimiter, shared by a server and its connections, keeps clients from flooding the log.
 */
#include "online/OnlineServer.hpp"

#include "platform/Clock.hpp"
#include "platform/SystemError.hpp"
#include "platform/WideText.hpp"
#include "units/DateText.hpp"
#include "utils/Logger.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <stdexcept>

using namespace online;

namespace {

// The system cuts it to its own largest backlog.
constexpr int LARGEST_BACKLOG = 4096;

// The clock used when the links bring none. It yields local time, the base on which stop times are
// worked out and printed.
std::uint64_t SystemLocalNow()
{
    return platform::FileTimeToLocalFileTime(platform::GetSystemTimeAsFileTime()).ticks;
}

std::wstring UntilText(std::uint64_t until)
{
    if (until == NO_END)
        return L"-";
    return k6120::FormatFileTime(platform::FileTime{until});
}

}  // namespace

// Compares the address as text, so an entry must be spelled the way the peer's address is printed.
// An empty list admits nobody.
bool OnlineServerAccess::Allows(const std::string& peer) const
{
    return std::any_of(allowedPeers.begin(), allowedPeers.end(),
                       [&](const std::string& allowed) { return allowed == "*" || allowed == peer; });
}

// ---------------------------------------------------------------------------------------------
// One client connection.

OnlineServerFn::OnlineServerFn(platform::SocketHandle socket, std::string service, OnlineSendBuffer& sendBuffer,
                               const OnlineServerLinks& links, std::string peer, ClientLogLimiter* limiter)
    : m_socket(std::move(socket)), m_service(std::move(service)), m_send(sendBuffer), m_links(links),
      m_peer(std::move(peer)), m_limiter(limiter)
{
    // From here on localNow can be called without a test, as the list commands do.
    if (!m_links.localNow)
        m_links.localNow = SystemLocalNow;
    // Header and data leave in as few segments as possible and without waiting for an ACK.
    platform::SetSocketOption(m_socket, platform::SocketOption::TcpNoDelay, 1);
    // Before the thread: it takes lines from the same allowance.
    const bool log = TakeLineToken(0);
    Start();
    if (log)
        appLog.WriteFormatted(0, L"OnlineServer (%hs): client running", m_service);
}

OnlineServerFn::~OnlineServerFn()
{
    if (TakeLineToken(0))
        appLog.WriteFormatted(0, L"OnlineServer (%hs): client destroying", m_service);
    // The stop is signalled before the socket is shut down: the woken thread then finds
    // KeepRunning() false and does not log the broken receive as a connection failure.
    SignalStop();
    // Wakes a pending receive; the descriptor itself is closed once the thread has ended.
    if (m_socket.IsValid())
        platform::ShutdownSocket(m_socket);
    Stop();
    m_socket.Close();
    if (TakeLineToken(0))
        appLog.WriteFormatted(0, L"OnlineServer (%hs): client destroyed", m_service);
}

// Collects exactly n bytes however the stream cuts them: for n = 8, pieces of 5 and 3 bytes take
// two rounds and return 8. It returns 0 when the peer closes and a negative error code on failure,
// also in the middle of a block, whose first bytes are then lost.
int OnlineServerFn::RecvAll(void* buffer, std::size_t n)
{
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    std::size_t have = 0;
    while (have < n) {
        appLog.WriteFormatted(1, L"OnlineServer (%hs): recv begin", m_service);
        const platform::SocketResult result =
            platform::ReceiveSome(m_socket, std::span<std::uint8_t>(bytes + have, n - have), 0);
        const int value = result.Ok() ? static_cast<int>(result.count) : -result.error;
        appLog.WriteFormatted(1, L"OnlineServer (%hs): recv returned %d", m_service, value);
        if (value < 1)
            return value;
        have += static_cast<std::size_t>(value);
    }
    return static_cast<int>(n);
}

int OnlineServerFn::SendAll(const void* bytes, std::size_t n)
{
    const platform::SocketResult result =
        platform::SendAll(m_socket, std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(bytes), n), 0);
    if (!result.Ok())
        return -result.error;
    // A short send counts as 0, like a closed connection. The cap keeps a size above the int range
    // from turning negative and looking like an error.
    return result.count == static_cast<std::int64_t>(n) ? static_cast<int>(std::min<std::size_t>(n, 0x7FFFFFFF)) : 0;
}

// Reads the ids that follow the header of a list command into m_ids. A result below 1 ends the
// connection.
int OnlineServerFn::ReadIds(std::uint32_t count)
{
    m_ids.clear();
    // No ids is a valid request and means all points. The result of the header receive is passed
    // on, which is positive here, so the caller does not take the empty list for a closed
    // connection.
    if (count == 0)
        return m_lastResult;
    if (count > MAX_IDS) {
        // The count comes from the wire: never size a list by it unchecked.
        if (TakeLineToken(0))
            appLog.WriteFormatted(0, L"OnlineServer (%hs): refused id count %u", m_service, count);
        // The announced ids stay unread in the stream and would be taken for the next header, so
        // the connection has to end.
        return -1;
    }
    m_ids.assign(count, 0);
    const int result = RecvAll(m_ids.data(), count * sizeof(std::uint32_t));
    if (result < 1) {
        if (TakeLineToken(0))
            appLog.WriteFormatted(0, L"OnlineServer (%hs): error while reading ids", m_service);
        m_ids.clear();
        return result;
    }
    // Little-endian on the wire.
    for (auto& id : m_ids) {
        const auto* b = reinterpret_cast<const std::uint8_t*>(&id);
        // Example: the bytes 2C 01 00 00 become 300 on a host of either byte order. The right side
        // is computed in full before id, whose own bytes it reads, is overwritten.
        id = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
             (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    }
    std::string list;
    for (const std::uint32_t id : m_ids)
        list += std::to_string(id) + ", ";
    if (TakeLineToken(0))
        appLog.WriteFormatted(0, L"OnlineServer (%hs): ids %hs", m_service, list);
    return result;
}

// Fills m_actual with one record. Exceptions are caught here and a half-written record is dropped,
// so a failure reaches the client as an answer of length 0.
bool OnlineServerFn::AddToActualAnswer(std::uint32_t id)
{
    m_actual.clear();
    bool added = false;
    if (m_links.actual != nullptr) {
        try {
            added = m_links.actual->AppendActualRecord(id, m_actual);
        } catch (const std::exception& e) {
            appLog.WriteFormatted(0, L"AddToActualAnswer: %hs", std::string(e.what()));
        }
    }
    if (!added) {
        m_actual.clear();
        appLog.WriteFormatted(1, L"AddToActualAnswer: error while adding record %d", id);
    }
    return added;
}

// Decides whether a line may be written. Lines above level 0 and connections without a limiter are
// not counted. When lines were held back before, their number is logged first, without a token of
// its own.
bool OnlineServerFn::TakeLineToken(int level)
{
    if (level > 0 || m_limiter == nullptr)
        return true;
    std::uint32_t held = 0;
    if (!m_limiter->Take(m_peer, held))
        return false;
    if (held > 0)
        appLog.WriteFormatted(0, L"OnlineServer (%hs): %u lines of %hs held back", m_service, held, m_peer);
    return true;
}

// Run() calls this as the connection ends; otherwise the count would stay unreported until the
// peer's next permitted line.
void OnlineServerFn::ReportHeldLines()
{
    if (m_limiter == nullptr)
        return;
    if (const std::uint32_t held = m_limiter->TakeHeldAtEnd(m_peer))
        appLog.WriteFormatted(0, L"OnlineServer (%hs): %u lines of %hs held back", m_service, held, m_peer);
}

// ---------------------------------------------------------------------------------------------
// The allowance of log lines of the clients.

ClientLogLimiter::ClientLogLimiter(std::uint32_t burst, std::uint32_t perSecond, std::uint32_t allBurst,
                                   std::uint32_t allPerSecond)
    : m_burst(burst), m_perSecond(std::max<std::uint32_t>(perSecond, 1)), m_allBurst(allBurst),
      m_allPerSecond(std::max<std::uint32_t>(allPerSecond, 1))
{
    // The shared buckets start full. The rates were raised to at least 1 above because Refill()
    // divides by them.
    const platform::Tick now = platform::GetTickCount();
    m_others.tokens = m_burst;
    m_others.tick = now;
    m_all.tokens = m_allBurst;
    m_all.tick = now;
}

// Adds the tokens earned since the last refill, in whole steps. At 5 per second a step is 200 ms:
// after 450 ms two tokens are earned and the tick moves on by 400 ms, so the remaining 50 ms count
// towards the next one. Rates above 1000 give a step of 1 ms, thus at most 1000 tokens per second.
void ClientLogLimiter::Refill(Bucket& bucket, std::uint32_t burst, std::uint32_t perSecond, platform::Tick now)
{
    const std::uint32_t step = std::max<std::uint32_t>(1000 / perSecond, 1);
    const std::uint32_t earned = platform::TickElapsed(now, bucket.tick) / step;
    if (earned == 0)
        return;
    // The earned tokens are capped before the addition, so a long idle time cannot overflow the
    // sum. The bucket never holds more than burst.
    bucket.tokens = std::min(burst, bucket.tokens + std::min(earned, burst));
    // When a full burst was earned, the surplus time is forfeited; a peer cannot save it up for
    // later.
    bucket.tick = earned >= burst ? now : bucket.tick + earned * step;
}

// Finds or creates the bucket of a peer. It changes the map, so the caller must hold m_lock, as
// Take() does.
ClientLogLimiter::Bucket& ClientLogLimiter::BucketOf(const std::string& peer, platform::Tick now)
{
    if (const auto it = m_peers.find(peer); it != m_peers.end())
        return it->second;
    // The sweep runs only when the table is full. If it frees nothing, new peers share m_others,
    // which bounds the memory however many addresses connect.
    if (m_peers.size() >= MAX_PEERS) {
        // Those whose allowance is whole again and who owe no report are as good as new.
        for (auto it = m_peers.begin(); it != m_peers.end();) {
            Refill(it->second, m_burst, m_perSecond, now);
            // An entry with held lines stays even with full tokens, because erasing it would lose
            // the count still to be reported.
            it = it->second.tokens == m_burst && it->second.held == 0 ? m_peers.erase(it) : std::next(it);
        }
        if (m_peers.size() >= MAX_PEERS) {
            Refill(m_others, m_burst, m_perSecond, now);
            return m_others;
        }
    }
    Bucket fresh;
    fresh.tokens = m_burst;
    fresh.tick = now;
    return m_peers.emplace(peer, fresh).first->second;
}

// Grants one line if both the peer's bucket and the common one have a token; if either is empty,
// neither is charged. After three refusals, the next granted call returns held = 3 and sets the
// count back to 0, so each refused line is reported once.
bool ClientLogLimiter::Take(const std::string& peer, std::uint32_t& held)
{
    held = 0;
    std::lock_guard guard(m_lock);
    const platform::Tick now = platform::GetTickCount();
    Bucket& bucket = BucketOf(peer, now);
    Refill(bucket, m_burst, m_perSecond, now);
    Refill(m_all, m_allBurst, m_allPerSecond, now);
    if (bucket.tokens == 0 || m_all.tokens == 0) {
        // Counted for the peer also when it was the common allowance that ran out.
        ++bucket.held;
        return false;
    }
    --bucket.tokens;
    --m_all.tokens;
    held = bucket.held;
    bucket.held = 0;
    if (held > 0) {
        bucket.lastReport = now;
        bucket.reported = true;
    }
    return true;
}

// Fetches the held count when a connection ends, without charging the peer's own bucket. A peer
// without an entry reads m_others, whose count may include lines of other peers.
std::uint32_t ClientLogLimiter::TakeHeldAtEnd(const std::string& peer)
{
    std::lock_guard guard(m_lock);
    const platform::Tick now = platform::GetTickCount();
    const auto it = m_peers.find(peer);
    Bucket* bucket = it != m_peers.end() ? &it->second : &m_others;
    // At most one such report per second and bucket, so a client that reconnects quickly cannot
    // turn the reports themselves into a flood. Before the first report lastReport means nothing,
    // hence the separate flag.
    if (bucket->held == 0 || (bucket->reported && platform::TickElapsed(now, bucket->lastReport) < 1000))
        return 0;
    // The report is a line too: it counts for all peers together.
    Refill(m_all, m_allBurst, m_allPerSecond, now);
    // The count is left in place, so a later permitted line can still report it.
    if (m_all.tokens == 0)
        return 0;
    --m_all.tokens;
    const std::uint32_t held = bucket->held;
    bucket->held = 0;
    bucket->lastReport = now;
    bucket->reported = true;
    return held;
}

void OnlineServerFn::LogRequest(int level, const char* text)
{
    // The level is tested first, so a line the log would drop anyway costs the peer no token.
    if (!appLog.IsEnabled(level) || !TakeLineToken(level))
        return;
    appLog.WriteFormatted(level, L"OnlineServer (%hs): %hs%hs", m_service, std::string(text), DumpHeader(m_request));
}

// Dumps m_answer as it stands; callers seal it first so that the line shows the header as
// finished.
void OnlineServerFn::LogAnswer(int level, const std::string& text)
{
    if (!appLog.IsEnabled(level) || !TakeLineToken(level))
        return;
    appLog.WriteFormatted(level, L"OnlineServer (%hs): %hs%hs", m_service, text, DumpHeader(m_answer));
}

// Returns true when m_answer is to be sent and false when the connection has to end. On return,
// data is null or points to a buffer owned by this object or to the send buffer, which must stay
// unchanged until Run() has sent it.
bool OnlineServerFn::HandleRequest(const std::vector<std::uint8_t>*& data)
{
    data = nullptr;
    // The answer starts as a copy of the request, so a field that no command sets goes back as the
    // client sent it. The sign is written anew because the received one may be wrong.
    m_answer = m_request;
    std::copy(HEADER_SIGN.begin(), HEADER_SIGN.end(), m_answer.begin());
    if (!HasSign(m_request)) {
        LogRequest(0, "received error sign");
        m_answer[OFFSET_STATUS] = STATUS_WRONG_SIGN;
        Seal(m_answer);
        LogAnswer(0, "answer ");
        // A header with a wrong sign gets an answer too, and the connection goes on with the next
        // one.
        return true;
    }
    if (!HasValidCheckByte(m_request)) {
        LogRequest(0, "received error xor");
        m_answer[OFFSET_STATUS] = STATUS_WRONG_CHECK;
        Seal(m_answer);
        LogAnswer(0, "answer");
        return true;
    }
    m_answer[OFFSET_STATUS] = STATUS_OK;
    const std::uint8_t command = m_request[OFFSET_COMMAND];
    if (command > LAST_COMMAND) {
        LogRequest(0, "received unknown command");
        m_answer[OFFSET_STATUS] = STATUS_UNKNOWN_COMMAND;
        Seal(m_answer);
        LogAnswer(0, "answer");
        return true;
    }
    // Only these commands have ids behind the header. They have to be read before the next header,
    // and HandleCommand() finds them in m_ids.
    if (IsListCommand(command)) {
        const std::uint32_t param = GetU32(m_request, OFFSET_PARAM);
        // This value serves the log line only. HandleCommand() works out the stop time again after
        // the ids have arrived, which may take a while.
        const std::uint64_t until = UntilTimeOf(GetU32(m_request, OFFSET_STOP), m_links.localNow());
        char line[160];
        switch (command) {
        case CMD_BUTTON:
            std::snprintf(line, sizeof line, "received CMD_BUTTON (%u) stop: %s", param,
                          platform::WideToUtf8(UntilText(until)).c_str());
            break;
        case CMD_ALL_READINGS:
            std::snprintf(line, sizeof line, "received CMD_ALL_READINGS (%u) stop %s", param,
                          platform::WideToUtf8(UntilText(until)).c_str());
            break;
        default:
            std::snprintf(line, sizeof line, "received %s (%u)", CommandName(command), param);
            break;
        }
        LogRequest(0, line);
        // The answer of a list command is known before its ids arrive: its line comes first,
        // also when the connection ends in the middle of the list.
        Seal(m_answer);
        LogAnswer(0, "answer ");
        m_lastResult = ReadIds(GetU32(m_request, OFFSET_COUNT));
        if (m_lastResult < 1)
            return false;
    }
    HandleCommand(command, data);
    // HandleCommand() seals the answer before it logs it; this covers the default branch as well,
    // which does not.
    Seal(m_answer);
    return true;
}

// Carries out one checked command and fills the answer fields. Listener and queue may both be
// null: the commands are then still answered, with zero or empty results.
void OnlineServerFn::HandleCommand(std::uint8_t command, const std::vector<std::uint8_t>*& data)
{
    IOnlineServerCmdsListener* listener = m_links.listener;
    OnlinePacketSource* queue = m_links.queue ? m_links.queue() : nullptr;
    const std::uint32_t param = GetU32(m_request, OFFSET_PARAM);
    // Describes the bytes in the header and passes their address on without a copy. Empty data
    // becomes a null pointer, and only the header is sent.
    auto answerData = [&](const std::vector<std::uint8_t>& bytes) {
        PutU32(m_answer, OFFSET_LENGTH, static_cast<std::uint32_t>(bytes.size()));
        PutU32(m_answer, OFFSET_CRC, DataCrc32(bytes));
        data = bytes.empty() ? nullptr : &bytes;
    };
    switch (command) {
    case CMD_PING:
        LogRequest(1, "received CMD_PING");
        Seal(m_answer);
        LogAnswer(1, "answer ");
        break;
    case CMD_SEND: {
        LogRequest(1, "received CMD_SEND");
        // A packet this service still holds but that the other service's client acknowledged
        // meanwhile is gone from the queue: sending it again would deliver readings twice.
        if (m_send.holdsPacket && queue != nullptr && !queue->IsSending(m_send.packetId)) {
            m_send.data.clear();
            m_send.holdsPacket = false;
        }
        // A new packet is fetched only when the buffer is empty. A client that sends CMD_SEND
        // twice without an ACK gets the same packet twice, and so does one that reconnects before
        // acknowledging.
        if (m_send.data.empty() && queue != nullptr) {
            std::uint64_t id = 0;
            queue->PopFront(m_send.data, m_send.noCurrent, m_send.lost, id);
            m_send.packetId = id;
            m_send.holdsPacket = !m_send.data.empty();
        }
        answerData(m_send.data);
        PutU32(m_answer, OFFSET_EXTRA, m_send.lost ? 1 : 0);
        Seal(m_answer);
        LogAnswer(1, "answer packet size = " + std::to_string(m_send.data.size()) + "B");
        break;
    }
    case CMD_ACK: {
        LogRequest(1, "received CMD_ACK");
        // Only the packet this service handed out is released: an ACK after a reconnection or
        // for a packet never sent here frees nothing that the client has not seen.
        if (m_send.holdsPacket && queue != nullptr)
            queue->Return(m_send.packetId);
        // Emptying the buffer is what makes the next CMD_SEND fetch a new packet.
        m_send.data.clear();
        m_send.holdsPacket = false;
        // Readings may remain in packets adopted from an earlier run, which the no-current flag
        // of the last hand-out does not know of: ask the queue.
        const bool remaining = queue != nullptr ? queue->HasData() : !m_send.noCurrent;
        PutU32(m_answer, OFFSET_LENGTH, remaining ? 1 : 0);
        Seal(m_answer);
        LogAnswer(1, remaining ? "answer queue not empty" : "answer queue empty");
        break;
    }
    case CMD_BUTTON:
        if (listener != nullptr) {
            const std::uint64_t until = UntilTimeOf(GetU32(m_request, OFFSET_STOP), m_links.localNow());
            // An empty list selects the call for all points; the other list commands below follow
            // the same rule.
            if (m_ids.empty())
                listener->ButtonAll(param, until);
            else
                listener->Button(param, m_ids, until);
        }
        Seal(m_answer);
        break;
    case CMD_LOG:
        LogRequest(1, "received CMD_LOG");
        // The fields are set to zero explicitly because the answer began as a copy of the request.
        // No data follows this answer.
        PutU32(m_answer, OFFSET_LENGTH, 0);
        PutU32(m_answer, OFFSET_CRC, 0);
        PutU32(m_answer, OFFSET_EXTRA, 0);
        Seal(m_answer);
        LogAnswer(1, "answer log size = " + std::to_string(m_log.size()) + "B");
        break;
    case CMD_SIZE: {
        LogRequest(1, "received CMD_SIZE");
        const std::uint64_t size = queue != nullptr ? queue->TotalSize() : 0;
        // The 64-bit size is split over two fields, the low half in the length and the high half
        // in the CRC field. 5 GiB gives 1073741824 and 1. No data follows, although the length is
        // not zero.
        PutU32(m_answer, OFFSET_LENGTH, static_cast<std::uint32_t>(size));
        PutU32(m_answer, OFFSET_CRC, static_cast<std::uint32_t>(size >> 32));
        Seal(m_answer);
        LogAnswer(1, "answer size = " + std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(size))) + "B");
        break;
    }
    case CMD_ACTUAL:
        LogRequest(1, "received CMD_ACTUAL");
        // The result needs no test: after a failure m_actual is empty and the answer has length 0.
        AddToActualAnswer(param);
        answerData(m_actual);
        // The counter is shared with the Tarvel answers below and goes up with each of them, so
        // two answers with the same data still differ.
        PutU32(m_answer, OFFSET_EXTRA, m_answerCounter++);
        Seal(m_answer);
        LogAnswer(1, "answer packet size = " + std::to_string(m_actual.size()) + "B");
        break;
    case CMD_BUTTON_GET: {
        LogRequest(1, "received CMD_BUTTON_GET");
        const int button = listener != nullptr ? listener->ButtonGet() : 0;
        PutU32(m_answer, OFFSET_LENGTH, static_cast<std::uint32_t>(button));
        Seal(m_answer);
        LogAnswer(1, "answer " + std::to_string(button));
        break;
    }
    case CMD_ALL_READINGS:
        if (listener != nullptr) {
            const std::uint64_t until = UntilTimeOf(GetU32(m_request, OFFSET_STOP), m_links.localNow());
            if (m_ids.empty())
                listener->AllReadingsAll(param != 0, until);
            else
                listener->AllReadings(param != 0, m_ids, until);
        }
        Seal(m_answer);
        break;
    case CMD_ALL_READINGS_GET: {
        LogRequest(1, "received CMD_ALL_READINGS_GET");
        const bool on = listener != nullptr && listener->AllReadingsGet();
        PutU32(m_answer, OFFSET_LENGTH, on ? 1 : 0);
        Seal(m_answer);
        LogAnswer(1, std::string("answer ") + (on ? "1" : "0"));
        break;
    }
    case CMD_ONE_READING:
        if (listener != nullptr) {
            if (m_ids.empty())
                listener->OneReadingAll();
            else
                listener->OneReading(m_ids);
        }
        Seal(m_answer);
        break;
    case CMD_ONE_READING_BUTTON:
        if (listener != nullptr) {
            if (m_ids.empty())
                listener->OneReadingButtonAll();
            else
                listener->OneReadingButton(m_ids);
        }
        Seal(m_answer);
        break;
    case CMD_SPEED: {
        // This command has no id list; the field that holds the count elsewhere carries the speed
        // as a float.
        const float speed = GetF32(m_request, OFFSET_COUNT);
        if (appLog.IsEnabled(1)) {
            appLog.WriteFormatted(1, L"OnlineServer (%hs): received CMD_SPEED (%u, %gHz)%hs", m_service, param,
                                  static_cast<double>(speed), DumpHeader(m_request));
        }
        if (listener != nullptr)
            listener->Speed(param, static_cast<double>(speed));
        Seal(m_answer);
        break;
    }
    case CMD_TARVEL_SERIALIZED:
    case CMD_TARVEL_COPIED:
        LogRequest(1, command == CMD_TARVEL_SERIALIZED ? "received CMD_TARVEL_SERIALIZED" : "received CMD_TARVEL_COPIED");
        // The listener fills the buffer from empty, so without a listener the answer has length 0
        // and not the data of an earlier request.
        m_tarvel.clear();
        if (listener != nullptr) {
            if (command == CMD_TARVEL_SERIALIZED)
                listener->TarvelSerialized(m_tarvel);
            else
                listener->TarvelCopied(m_tarvel);
        }
        answerData(m_tarvel);
        PutU32(m_answer, OFFSET_EXTRA, m_answerCounter++);
        Seal(m_answer);
        LogAnswer(1, "answer packet size = " + std::to_string(m_tarvel.size()) + "B");
        break;
    // A command number within the valid range but without a case gets its own header back with
    // status OK.
    default:
        break;
    }
}

// The connection's loop: one header in, one answer out, until the peer closes, an error occurs or
// a stop is signalled. m_lastResult links the steps: positive goes on, 0 means closed, negative is
// an error code with its sign turned.
void OnlineServerFn::Run()
{
    while (KeepRunning()) {
        m_lastResult = RecvAll(m_request.data(), HEADER_SIZE);
        if (m_lastResult > 0) {
            const std::vector<std::uint8_t>* data = nullptr;
            bool answer = false;
            try {
                answer = HandleRequest(data);
            } catch (const std::exception& e) {
                // A listener that throws must not take the connection thread down; the client
                // gets its answer with the fields as far as they were set.
                appLog.WriteFormatted(0, L"OnlineServer (%hs): command failed: %hs", m_service, std::string(e.what()));
                Seal(m_answer);
                answer = true;
            }
            if (answer && m_lastResult > 0) {
                // Header and data leave together (one gathered write, no copy of the data).
                const std::size_t dataBytes = data != nullptr ? data->size() : 0;
                const platform::SocketResult sent = platform::SendAllParts(
                    m_socket, m_answer, dataBytes != 0 ? std::span<const std::uint8_t>(*data) : std::span<const std::uint8_t>());
                // Success is always positive because the header counts too, so an answer without
                // data is not mistaken for a closed connection.
                m_lastResult = !sent.Ok() ? -sent.error
                                          : static_cast<int>(std::min<std::size_t>(HEADER_SIZE + dataBytes, 0x7FFFFFFF));
                // The next packet is made ready while the answer travels and the client turns round.
                if (m_lastResult > 0 && m_request[OFFSET_COMMAND] == CMD_ACK && HasSign(m_request)) {
                    if (OnlinePacketSource* queue = m_links.queue ? m_links.queue() : nullptr)
                        queue->PrepareNext();
                }
            }
        }
        if (m_lastResult == 0) {
            if (TakeLineToken(0))
                appLog.WriteFormatted(0, L"OnlineServer (%hs): client connection closed", m_service);
            break;
        }
        if (m_lastResult < 0) {
            // During a stop the failed receive is the result of our own shutdown and is not
            // logged.
            if (KeepRunning() && TakeLineToken(0)) {
                const int code = -m_lastResult;
                appLog.WriteFormatted(0, L"OnlineServer (%hs): connection failed with error: %d %hs", m_service, code,
                                      platform::ErrorText(code));
            }
            break;
        }
    }
    ReportHeldLines();
    // Tells the client at once that the connection is over. The descriptor stays open until this
    // object is destroyed, which may be only when the next client arrives.
    platform::ShutdownSocket(m_socket);
}

// ---------------------------------------------------------------------------------------------
// The listening side of one service.

OnlineServer::OnlineServer(std::string service, const OnlineServerLinks& links, OnlineServerAccess access)
    : m_service(std::move(service)), m_links(links), m_access(std::move(access))
{
    // The destructor does not run when the constructor throws, so the listener is closed here. The
    // text of the code is logged before that.
    auto fail = [&](const char* what, int code) {
        appLog.WriteFormatted(0, L"OnlineServer (%hs): %hs failed with error: %d %hs", m_service, std::string(what), code,
                              platform::ErrorText(code));
        m_listener.Close();
        throw std::runtime_error(std::string(what) + " failed");
    };
    unsigned port = 0;
    const auto [end, ec] = std::from_chars(m_service.data(), m_service.data() + m_service.size(), port);
    // The service has to be a plain decimal port: "5000x", an empty text and 70000 are refused.
    // Port 0 passes and lets the system choose one.
    if (ec != std::errc{} || end != m_service.data() + m_service.size() || port > 65535)
        fail("getaddrinfo", EINVAL);
    // A name or a numeric IPv4 or IPv6 address, as the system resolves it.
    int resolveError = 0;
    std::string resolveText;
    const std::vector<platform::SocketAddress> addresses = platform::SocketAddress::ResolveForListening(
        m_access.bindAddress, static_cast<std::uint16_t>(port), resolveError, resolveText);
    if (addresses.empty()) {
        appLog.WriteFormatted(0, L"OnlineServer (%hs): getaddrinfo failed for \"%hs\" with error: %d %hs", m_service,
                              m_access.bindAddress, resolveError, resolveText);
        throw std::runtime_error("getaddrinfo failed");
    }
    // The first address that takes the socket; the last failure is the one reported.
    int socketError = 0;
    int bindError = 0;
    for (const platform::SocketAddress& address : addresses) {
        // Drops the socket of the previous address, which could be created but not bound.
        m_listener.Close();
        if (const int e = platform::CreateSocket(address.Family(), platform::SOCKET_TYPE_STREAM,
                                                 platform::SOCKET_PROTO_TCP, m_listener)) {
            socketError = e;
            continue;
        }
        // A restarted program must get its port back while old connections linger in TIME_WAIT.
        platform::SetSocketOption(m_listener, platform::SocketOption::ReuseAddress, 1);
        bindError = platform::BindSocket(m_listener, address);
        if (bindError == 0)
            break;
    }
    // The listener is invalid only when the last attempt got no socket. If that attempt got one
    // but could not bind it, the next test reports the failure.
    if (!m_listener.IsValid())
        fail("socket", socketError);
    if (bindError != 0)
        fail("bind", bindError);
    if (const int e = platform::ListenSocket(m_listener, LARGEST_BACKLOG))
        fail("listen", e);
    platform::SocketAddress local;
    // Reads the port back from the socket, since with port 0 only the system knows it.
    if (platform::LocalSocketAddress(m_listener, local) == 0)
        m_port = local.Port();
    // Started last, because Run() accepts on the listener straight away.
    if (!Start())
        fail("thread", EAGAIN);
    appLog.WriteFormatted(0, L"OnlineServer (%hs): running", m_service);
}

OnlineServer::~OnlineServer()
{
    appLog.WriteFormatted(0, L"OnlineServer (%hs): destroying", m_service);
    // Set before the shutdown, so that the accept it interrupts makes Run() leave its loop instead
    // of logging an error. Run() ends the client connection on its way out, so waiting for this
    // thread covers that one too.
    m_stopping = true;
    SignalStop();
    // Ends a pending accept; the descriptor is closed after the thread has gone.
    platform::ShutdownSocket(m_listener);
    Stop();
    m_listener.Close();
    appLog.WriteFormatted(0, L"OnlineServer (%hs): destroyed", m_service);
}

void OnlineServer::Run()
{
    // Declared before the connection, which keeps a reference to it: locals are destroyed in
    // reverse order, so the buffer goes last.
    OnlineSendBuffer sendBuffer;
    std::unique_ptr<OnlineServerFn> connection;
    // A line of this peer when its allowance lets it, after the count of those held back.
    const auto mayLog = [this](const std::string& peer) {
        std::uint32_t held = 0;
        if (!m_lineLimiter.Take(peer, held))
            return false;
        if (held > 0)
            appLog.WriteFormatted(0, L"OnlineServer (%hs): %u lines of %hs held back", m_service, held,
                                  peer.empty() ? std::string("the listener") : peer);
        return true;
    };
    while (KeepRunning() && !m_stopping) {
        platform::SocketHandle client;
        platform::SocketAddress peer;
        const int e = platform::AcceptSocket(m_listener, client, &peer);
        // Tested before the error code, since an accept ended by the destructor also returns with
        // an error.
        if (!KeepRunning() || m_stopping)
            break;
        if (e != 0) {
            // Failing again and again (no descriptors left) would flush the log too.
            if (mayLog(std::string()))
                appLog.WriteFormatted(0, L"OnlineServer (%hs): accept failed with error: %d %hs", m_service, e,
                                      platform::ErrorText(e));
            // A listener shut down under us fails at once: do not spin on it.
            if (WaitForStop(10) == WaitResult::Stopped)
                break;
            continue;
        }
        std::string ip = peer.Text();
        // Keeps a peer without a readable address apart from the empty name, under which the
        // listener's own lines are counted. Such a peer is admitted only by "*" or by an entry of
        // exactly this text.
        if (ip.empty())
            ip = "???";
        // A client that connects again and again is limited by its address, not per connection.
        if (mayLog(ip))
            appLog.WriteFormatted(0, L"OnlineServer (%hs): accepted (ip: %hs)", m_service, ip);
        if (!m_access.Allows(ip)) {
            // Fetching and acknowledging deletes readings: only the configured peers may.
            if (mayLog(ip))
                appLog.WriteFormatted(0, L"OnlineServer (%hs): refused (ip: %hs)", m_service, ip);
            // A refused client is dropped before the running connection is touched, so it cannot
            // push out the admitted one.
            client.Close();
            continue;
        }
        // The newest admitted client wins. The old connection is destroyed first, which waits for
        // its thread; creating the new one before that would have two threads working on the same
        // send buffer.
        connection.reset();
        connection = std::make_unique<OnlineServerFn>(std::move(client), m_service, sendBuffer, m_links, ip,
                                                      &m_lineLimiter);
    }
    connection.reset();
}
