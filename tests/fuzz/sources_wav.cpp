// WAV files for the WAV source: any bytes as the header reader's input (with the channel
// descriptions) and as a file that is opened, played for a few blocks, rewound and played again;
// the same bytes as samples of every sample format and of both export codings.
#include "support/FuzzSupport.hpp"

#include "sources/RecordWav.hpp"

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::istringstream in(bytes);
    WavFormat format;
    ParseWavHeader(in, size, format);
    std::istringstream again(bytes);
    WavHeader header;
    if (header.Read(again) == WavHeader::OK) {
        for (const WavChannelInfo& info : header.chInfo) {
            (void)info.GetUnit();
        }
        (void)header.GetDuration();
    }
    for (int encoding : {0, 1}) {
        const WavSampleCoder coder(size > 0 ? static_cast<double>(data[0]) - 8.0 : 0.0, encoding);
        for (std::size_t i = 0; i + 8 <= size && i < 512; i += 8) {
            double value = 0.0;
            std::memcpy(&value, data + i, 8);
            std::uint8_t code[3];
            bool overload = false;
            coder.Encode(value, code, overload);
            (void)coder.Decode(code);
        }
    }

    volatile std::int32_t sum = 0;
    for (const WavSampleFormat sample : {WavSampleFormat::Pcm8, WavSampleFormat::Pcm16, WavSampleFormat::Pcm24,
                                         WavSampleFormat::Pcm32, WavSampleFormat::Float32, WavSampleFormat::Float64}) {
        for (std::size_t i = 0; i + 8 <= size && i < 4096; i += 8) {
            sum = sum ^ WavSampleToCode(data + i, sample);  // only kept alive, never overflows
        }
    }

    const std::wstring path = km7fuzz::WriteScratchFile(L"input.wav", std::span<const std::uint8_t>(data, size));
    const std::shared_ptr<RecordWav> wav = MakeRecordWav(path);
    if (!wav || !wav->Start()) {
        return 0;
    }
    const int length = RecordFormat::GetBlockSize(wav->GetHeader());
    std::vector<std::uint8_t> block(static_cast<std::size_t>(length));
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 3 && wav->ReadBlock(block.data(), static_cast<std::uint32_t>(length)); ++i) {
        }
        wav->Rewind();
    }
    // A buffer of another size is refused.
    wav->ReadBlock(block.data(), static_cast<std::uint32_t>(length > 1 ? length - 1 : 0));
    return 0;
}
