// Raw device blocks: one block checked and decoded, and a byte stream cut into blocks with its
// resynchronisation. The first bytes pick the channels, the block layout and the modes; the rest
// is repeated to a whole block. A choice bit stamps a valid trailer mark and XOR over the data's
// own trailer bytes, so the decoder itself is reached and not only the trailer check.
#include "support/FuzzSupport.hpp"

#include "sources/BlockDecoder.hpp"
#include "sources/BlockStreamReader.hpp"

#include <algorithm>
#include <vector>

namespace {

class Sink final : public AcBlockListener, public DcBlockListener, public TachoBlockListener {
public:
    void OnAcBlock(const double* samples, int count) override { Touch(samples, count); }
    void OnDcValue(double value) override { m_sum += value; }
    void OnTachoBlock(const double* speed, const std::uint8_t* tacho, int count) override
    {
        if (speed != nullptr) {
            Touch(speed, count);
        }
        if (tacho != nullptr && count > 0) {
            m_sum += tacho[0] + tacho[count - 1];
        }
    }

private:
    void Touch(const double* values, int count)
    {
        if (count > 0) {
            m_sum += values[0] + values[count - 1];
        }
    }
    double m_sum = 0.0;
};

void StampTrailer(std::uint8_t* trailer)
{
    trailer[0] = 'K';
    trailer[1] = 'M';
    trailer[2] = '7';
    std::uint8_t x = 0;
    for (std::size_t i = 0; i + 1 < BLOCK_TRAILER_SIZE; ++i) {
        x ^= trailer[i];
    }
    trailer[BLOCK_TRAILER_SIZE - 1] = x;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    km7fuzz::InputCursor cursor(data, size);
    const std::uint8_t channels = cursor.Byte();
    const std::uint8_t modes = cursor.Byte();
    const std::uint8_t codes = cursor.Byte();
    const auto rest = cursor.Rest();

    RecordInfo header;
    for (std::size_t c = 0; c < header.acOn.size(); ++c) {
        header.acOn[c] = static_cast<std::uint8_t>((channels >> c) & 1);
        header.channelCodes[c] = (codes >> (2 * c)) & 3;
    }
    header.tachoOn = static_cast<std::uint8_t>((channels >> 4) & 1);
    header.option = static_cast<std::uint8_t>((channels >> 5) & 1);
    for (std::size_t c = 0; c < header.dcOn.size(); ++c) {
        header.dcOn[c] = static_cast<std::uint8_t>((channels >> 6) & 1);
    }
    const bool trailerFirst = (modes & 1) != 0;
    const bool tachoSpeed = (modes & 2) != 0;
    const bool triple = (modes & 4) != 0;
    const bool stamp = (modes & 8) != 0;

    BlockDecoder decoder;
    auto sink = std::make_shared<Sink>();
    for (int c = 0; c < 4; ++c) {
        decoder.AddAcListener(c, sink);
        decoder.AddDcListener(c, sink);
    }
    decoder.AddTachoListener(0, sink);
    decoder.Setup(header, trailerFirst, tachoSpeed, triple);

    const std::size_t blockSize = static_cast<std::size_t>(decoder.GetBlockSize());
    std::vector<std::uint8_t> block(blockSize, 0);
    km7fuzz::FillRepeated(block, rest);
    if (stamp && blockSize >= BLOCK_TRAILER_SIZE) {
        StampTrailer(block.data() + (trailerFirst ? 0 : blockSize - BLOCK_TRAILER_SIZE));
    }
    decoder.DecodeChecked(rest);
    decoder.DecodeChecked(block);

    // The stream: the raw bytes in pieces, then two whole blocks.
    BlockStreamReader reader(decoder);
    reader.Reset();
    const std::size_t piece = 1 + (modes >> 4) * 97;
    for (std::size_t at = 0; at < rest.size(); at += piece) {
        reader.Push(rest.subspan(at, std::min(piece, rest.size() - at)));
    }
    reader.Push(block);
    reader.Push(block);
    return 0;
}
