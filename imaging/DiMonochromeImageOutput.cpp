// The output writers of the monochrome image: device-independent and packed
// bitmaps in memory, portable graymaps and pixmaps.  Each renders the frame
// through the class's own renderFrame (so MONOCHROME1 inversion, the
// presentation LUT and the overlays apply), uses the output data and then
// discards the output-representation.

#include <cstdint>
#include <limits>
#include <new>
#include <ostream>

#include "imaging/DiMessage.h"
#include "imaging/DiMonochromeImage.h"
#include "imaging/DiRenderBase.h"

namespace {

// Whether the output-representation holds a whole frame of the item size
// the depth asks for: the writers read Rows x Columns values of it.
bool wholeFrame(const DiRenderBase* output, std::uint64_t frameSize, int itemSize)
{
    return output != nullptr && output->outputData() != nullptr && output->frameSize == frameSize &&
           output->itemSize() == itemSize;
}

// The size in bytes of count items of itemSize bytes, or 0 when it cannot be
// held in memory.
std::size_t bytesFor(std::uint64_t count, std::uint64_t itemSize)
{
    const std::uint64_t limit = std::numeric_limits<std::size_t>::max() / itemSize;
    return count <= limit ? static_cast<std::size_t>(count * itemSize) : 0;
}

// The header line "MAGIC\nCOLUMNS ROWS\nMAXVAL\n" of a portable graymap
// or pixmap.
void printHeader(std::FILE* stream, const char* magic, Uint16 columns, Uint16 rows, unsigned long maxValue)
{
    std::fprintf(stream, "%s\n%u %u\n%lu\n", magic, static_cast<unsigned>(columns), static_cast<unsigned>(rows),
                 maxValue);
}

// The text forms write to a C file or to a stream, the same characters.
struct FileText
{
    std::FILE* stream;
    void header(const char* magic, Uint16 columns, Uint16 rows, unsigned long maxValue) const
    {
        printHeader(stream, magic, columns, rows, maxValue);
    }
    void triple(unsigned value) const { std::fprintf(stream, "%u %u %u ", value, value, value); }
    int values(const DiRenderBase& output) const { return output.printValues(stream); }
};

struct StreamText
{
    std::ostream& stream;
    void header(const char* magic, Uint16 columns, Uint16 rows, unsigned long maxValue) const
    {
        stream << magic << '\n' << columns << ' ' << rows << '\n' << maxValue << '\n';
    }
    void triple(unsigned value) const { stream << value << ' ' << value << ' ' << value << ' '; }
    int values(const DiRenderBase& output) const { return output.streamValues(stream); }
};

} // namespace

bool DiMonochromeImage::graymapDepth(int bits)
{
    if (bits == -1 || (bits >= 1 && bits <= 16))
        return true;
    // A portable graymap's maximum value lies below 65536.
    if (bits > 16 && bits <= 32)
        DiMessageLine(DiMsgErrors) << "can't write portable graymap with more than 16 bits per sample (" << bits
                                   << ") !";
    return false;
}

const Uint8* DiMonochromeImage::renderBytes(Uint32 frame)
{
    renderFrame(frame, 8, 0);
    const std::uint64_t frameSize = static_cast<std::uint64_t>(Rows) * Columns;
    if (!wholeFrame(outputRepresentation, frameSize, 1))
        return nullptr;
    return static_cast<const Uint8*>(outputRepresentation->outputData());
}

void* DiMonochromeImage::makeDib24(Uint32 frame)
{
    Uint8* dib = nullptr;
    const Uint8* values = renderBytes(frame);
    if (values != nullptr) {
        const std::uint64_t pad = Columns % 4;
        const std::size_t size = bytesFor(static_cast<std::uint64_t>(Rows) * (Columns + pad), 3);
        dib = size > 0 ? new (std::nothrow) Uint8[size]() : nullptr;
        if (dib != nullptr) {
            // Each row is 3 x Columns + Columns mod 4 bytes, a multiple of 4;
            // the pad bytes and the unused end stay 0.
            Uint8* out = dib;
            for (Uint32 y = 0; y < Rows; ++y) {
                for (Uint32 x = 0; x < Columns; ++x) {
                    const Uint8 v = *values++;
                    *out++ = v;
                    *out++ = v;
                    *out++ = v;
                }
                out += pad;
            }
        }
    }
    discardOutput();
    return dib;
}

void* DiMonochromeImage::makePackedBitmap(Uint32 frame, int bits)
{
    if (bits != 8 && bits != 32)
        return nullptr;
    const std::uint64_t frameSize = static_cast<std::uint64_t>(Rows) * Columns;
    const Uint8* values = renderBytes(frame);
    void* result = nullptr;
    if (values != nullptr && bits == 8) {
        // The rendering's own array is handed over: the caller frees it.
        outputRepresentation->releaseOutputData();
        result = const_cast<Uint8*>(values);
    } else if (values != nullptr) {
        Uint32* packed = bytesFor(frameSize, sizeof(Uint32)) > 0
                             ? new (std::nothrow) Uint32[static_cast<std::size_t>(frameSize)]
                             : nullptr;
        if (packed != nullptr)
            for (std::uint64_t i = 0; i < frameSize; ++i)
                packed[i] = static_cast<Uint32>(values[i]) * 0x01010100u;
        result = packed;
    }
    discardOutput();
    return result;
}

template <typename Writer>
int DiMonochromeImage::writeTextPnm(Writer writer, Uint32 frame, int bits)
{
    renderFrame(frame, bits, 0);
    int result = 0;
    const std::uint64_t frameSize = static_cast<std::uint64_t>(Rows) * Columns;
    if (bits == -1) {
        if (wholeFrame(outputRepresentation, frameSize, 1)) {
            writer.header("P3", Columns, Rows, 255);
            const Uint8* values = static_cast<const Uint8*>(outputRepresentation->outputData());
            for (std::uint64_t i = 0; i < frameSize; ++i)
                writer.triple(values[i]);
            result = 1;
        }
    } else if (outputRepresentation != nullptr && outputRepresentation->outputData() != nullptr) {
        writer.header("P2", Columns, Rows, maxOutputValue(bits));
        result = writer.values(*outputRepresentation);
    }
    discardOutput();
    return result;
}

int DiMonochromeImage::writePnmFile(std::FILE* stream, Uint32 frame, int bits)
{
    if (stream == nullptr || !graymapDepth(bits))
        return 0;
    return writeTextPnm(FileText{stream}, frame, bits);
}

int DiMonochromeImage::writePnmStream(std::ostream& stream, Uint32 frame, int bits)
{
    if (!graymapDepth(bits))
        return 0;
    return writeTextPnm(StreamText{stream}, frame, bits);
}

int DiMonochromeImage::writeRawPnmFile(std::FILE* stream, Uint32 frame, int bits)
{
    if (stream == nullptr || !graymapDepth(bits))
        return 0;
    renderFrame(frame, bits, 0);
    const std::uint64_t frameSize = static_cast<std::uint64_t>(Rows) * Columns;
    const int item = bits == -1 ? 1 : outputItemSize(bits);
    int result = 0;
    if (wholeFrame(outputRepresentation, frameSize, item)) {
        const void* data = outputRepresentation->outputData();
        if (bits == -1)
            printHeader(stream, "P6", Columns, Rows, 255);
        else
            printHeader(stream, "P5", Columns, Rows, maxOutputValue(bits));
        bool written = true;
        if (bits == -1) {
            const Uint8* values = static_cast<const Uint8*>(data);
            for (std::uint64_t i = 0; i < frameSize && written; ++i) {
                const Uint8 rgb[3] = {values[i], values[i], values[i]};
                written = std::fwrite(rgb, 1, 3, stream) == 3;
            }
        } else if (item == 1) {
            written = std::fwrite(data, 1, static_cast<std::size_t>(frameSize), stream) == frameSize;
        } else {
            // Two bytes per sample, the most significant first, as the
            // format wants it whatever the machine's byte order.
            const Uint16* values = static_cast<const Uint16*>(data);
            for (std::uint64_t i = 0; i < frameSize && written; ++i) {
                const Uint8 pair[2] = {static_cast<Uint8>(values[i] >> 8), static_cast<Uint8>(values[i] & 0xFF)};
                written = std::fwrite(pair, 1, 2, stream) == 2;
            }
        }
        result = written ? 1 : 0;
    }
    discardOutput();
    return result;
}
