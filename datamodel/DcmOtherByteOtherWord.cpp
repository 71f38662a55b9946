/*
 * Holds element values that are either 16-bit words or plain bytes; a tag VR of OW means words,
 * any other bytes. Values come in through the put, create and read calls, byte values are padded
 * to an even length, and they leave through the array getters, through write, or as printed text
 * or a raw file. The switching variant lets one buffer serve both views: currentVR records how the
 * buffer is understood, apart from the tag's VR, and a change of view relabels byteOrder or swaps
 * the buffer. A tag VR exchanged for a write is put back once that transfer is over.
 */
#include "datamodel/DcmOtherByteOtherWord.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

#include "datamodel/DcmStringElement.h"
#include "datamodel/DcmTagConstants.h"

namespace {

// Values a print shows unless full data are asked for.
const Uint32 PrintedWords = 14;
const Uint32 PrintedBytes = 23;

// Like "%hx": white space, then hexadecimal digits up to the first other
// character; a number beyond 16 bits or a sign is refused.
bool parseHex16(const char* text, Uint16& result)
{
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')
        ++p;
    // strtoull takes a sign itself and negates the number, so with 64 bits "-FFFFFFFFFFFFFFFF"
    // would come out as 1 and pass the range check below.
    if (*p == '-' || *p == '+')
        return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long number = std::strtoull(p, &end, 16);
    // No digit at all leaves end at p, which refuses an empty component. "12G" gives 0x12, while
    // "10000" is 0x10000 and too large.
    if (end == p || errno == ERANGE || number > 0xFFFF)
        return false;
    result = static_cast<Uint16>(number);
    return true;
}

// Writes all of data to fd; false on any failure.
bool writeAll(int fd, const Uint8* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            // A signal arrived before anything was written, so the same bytes are tried again.
            if (errno == EINTR)
                continue;
            return false;
        }
        // write may take fewer bytes than asked; the loop goes on with the rest.
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

DcmOtherByteOtherWord::DcmOtherByteOtherWord(const DcmTag& aTag, Uint32 aLength)
    : DcmElement(aTag, aLength)
{
}

DcmOtherByteOtherWord::DcmOtherByteOtherWord(const DcmOtherByteOtherWord& other)
    : DcmElement(other)
{
    if (!acceptsCopySource(other.ident()))
        refuseCopySource();
}

DcmOtherByteOtherWord::DcmOtherByteOtherWord(const DcmElement& source)
    : DcmElement(source)
{
    if (!acceptsCopySource(source.ident()))
        refuseCopySource();
}

DcmOtherByteOtherWord::~DcmOtherByteOtherWord()
{
}

bool DcmOtherByteOtherWord::acceptsCopySource(DcmVRCode vr)
{
    switch (vr) {
    case EVR_OB:
    case EVR_OW:
    case EVR_ox:
    case EVR_UNKNOWN:
    case EVR_UN:
    case EVR_UNKNOWN_2BYTE:
    case EVR_pi:
    case EVR_PixelData:
    case EVR_OverlayData:
        return true;
    default:
        return false;
    }
}

// A constructor can return no condition, so a source of the wrong VR is reported on cerr and left
// in condition. The object is built all the same, and the caller has to look at its condition.
void DcmOtherByteOtherWord::refuseCopySource()
{
    std::cerr << "Warning: DcmOtherByteOtherWord: wrong use of Copy-Constructor" << std::endl;
    condition = DC_IllegalCall;
}

DcmVRCode DcmOtherByteOtherWord::ident() const
{
    return tag.getEVR();
}

// Only the tag changes here: the buffer, its length and byteOrder stay as they are, so the same
// bytes are read under the new VR from now on.
DcmCondition DcmOtherByteOtherWord::setVR(DcmVRCode vr)
{
    tag.setVR(DcmValueRepresentation(vr));
    return DC_Normal;
}

bool DcmOtherByteOtherWord::canWriteInSyntax(DcmTransferSyntaxId newSyntax, DcmTransferSyntaxId)
{
    // No value can be written without a byte order.
    if (newSyntax == TS_Unknown)
        return false;
    // An encapsulated syntax carries pixel data as a sequence of fragments, which this single
    // plain value can't supply.
    if (tag.getTagId() == DCM_PixelData)
        return !DcmTransferSyntax(newSyntax).isEncapsulated();
    return true;
}

// Pads an odd byte value with one zero: 5 bytes move to a buffer of 6, byte 5 becomes 0 and length
// becomes 6. Without memory the old buffer and the odd length remain and only condition tells.
// Since value may be replaced, a pointer taken from it before this call must not be used
// afterwards.
void DcmOtherByteOtherWord::alignValue()
{
    // The element base already keeps buffers even; this covers a length
    // that was made odd after the buffer was filled.
    if (tag.getEVR() == EVR_OW || (length & 1) == 0 || value == nullptr)
        return;
    Uint8* grown = newValueBuffer(static_cast<size_t>(length) + 1);
    if (grown == nullptr) {
        condition = DC_MemoryExhausted;
        return;
    }
    std::memcpy(grown, value, length);
    grown[length] = 0;
    // The release is given the length the old buffer had, so length may grow only after it.
    releaseValueBuffer(value, length);
    value = grown;
    ++length;
}

void DcmOtherByteOtherWord::afterValueLoaded()
{
    alignValue();
}

// Without autoCorrect the answer is DC_Normal whatever condition holds. With it, alignValue sets
// condition on failure only, so otherwise the condition the element already had is answered.
DcmCondition DcmOtherByteOtherWord::verify(bool autoCorrect)
{
    if (!autoCorrect)
        return DC_Normal;
    alignValue();
    return condition;
}

DcmCondition DcmOtherByteOtherWord::write(DcmStream& stream, DcmTransferSyntaxId syntax,
                                          DcmLengthEncoding encoding)
{
    if (transferState == TRS_NotInitialized) {
        condition = DC_IllegalCall;
        return condition;
    }
    // A write may take several calls. The padding belongs before the first one, because later
    // calls continue a value whose length has already been settled.
    if (transferState == TRS_Init)
        alignValue();
    return DcmElement::write(stream, syntax, encoding);
}

// Shared by both array getters. An empty value gives null together with DC_Normal, so a caller
// tells empty from failed by the condition and not by the pointer.
DcmCondition DcmOtherByteOtherWord::handOut(void*& data)
{
    condition = DC_Normal;
    data = getValue(dcmLocalByteOrder);
    // A value still arriving from a stream cannot be handed out.
    if (data == nullptr && length != 0 && condition == DC_Normal)
        condition = DC_IllegalCall;
    return condition;
}

DcmCondition DcmOtherByteOtherWord::getUint8Array(Uint8*& bytes)
{
    bytes = nullptr;
    if (tag.getEVR() == EVR_OW) {
        condition = DC_IllegalCall;
        return condition;
    }
    void* data = nullptr;
    handOut(data);
    bytes = static_cast<Uint8*>(data);
    return condition;
}

DcmCondition DcmOtherByteOtherWord::getUint16Array(Uint16*& words)
{
    words = nullptr;
    if (tag.getEVR() != EVR_OW) {
        condition = DC_IllegalCall;
        return condition;
    }
    void* data = nullptr;
    handOut(data);
    words = static_cast<Uint16*>(data);
    return condition;
}

DcmCondition DcmOtherByteOtherWord::putUint8Array(const Uint8* bytes, Uint32 count)
{
    // A count of zero empties the value before the VR is looked at, so clearing works under OW
    // too.
    if (count == 0)
        return putValue(nullptr, 0);
    if (bytes == nullptr || tag.getEVR() == EVR_OW) {
        condition = DC_CorruptedData;
        return condition;
    }
    if (putValue(bytes, count) == DC_Normal)
        alignValue();
    return condition;
}

DcmCondition DcmOtherByteOtherWord::putUint16Array(const Uint16* words, Uint32 count)
{
    if (count == 0)
        return putValue(nullptr, 0);
    // The limit keeps count * 2 below DCM_UndefinedLength, which is no real length, and so also
    // within 32 bits.
    if (words == nullptr || tag.getEVR() != EVR_OW || count >= DCM_UndefinedLength / 2) {
        condition = DC_CorruptedData;
        return condition;
    }
    return putValue(words, count * 2);
}

// Makes a buffer for the caller to fill. An empty request ends after the old value is dropped,
// with data null and the condition of that putValue.
DcmCondition DcmOtherByteOtherWord::createValue(Uint32 byteCount, void*& data)
{
    data = nullptr;
    // Frees the old value and makes the byte order the local one.
    if (putValue(nullptr, 0) != DC_Normal || byteCount == 0)
        return condition;
    // allocateValue takes no size, so length has to be set first. If it fails, length goes back to
    // 0 so that the element doesn't claim bytes it lacks.
    length = byteCount;
    value = allocateValue();
    if (value == nullptr) {
        length = 0;
        return condition;
    }
    data = value;
    return condition;
}

DcmCondition DcmOtherByteOtherWord::createUint8Array(Uint32 count, Uint8*& bytes)
{
    bytes = nullptr;
    if (tag.getEVR() == EVR_OW) {
        condition = DC_CorruptedData;
        return condition;
    }
    void* data = nullptr;
    if (createValue(count, data) == DC_Normal)
        alignValue();
    // alignValue may have moved the value to a larger buffer, so the pointer comes from value and
    // not from data. A count of 3 thus ends with a length of 4.
    bytes = condition == DC_Normal ? static_cast<Uint8*>(value) : nullptr;
    return condition;
}

DcmCondition DcmOtherByteOtherWord::createUint16Array(Uint32 count, Uint16*& words)
{
    words = nullptr;
    if (tag.getEVR() != EVR_OW || count >= DCM_UndefinedLength / 2) {
        condition = DC_CorruptedData;
        return condition;
    }
    void* data = nullptr;
    createValue(count * 2, data);
    words = static_cast<Uint16*>(data);
    return condition;
}

// All components are parsed before anything is stored, so a bad one leaves the old value in place.
// The components 1, 2A and FFFF make three words under OW; otherwise they make the bytes 01, 2A
// and FF, padded to a length of 4.
DcmCondition DcmOtherByteOtherWord::putString(const char* text)
{
    if (text == nullptr || *text == '\0')
        return putValue(nullptr, 0);
    const bool words = (tag.getEVR() == EVR_OW);
    std::vector<Uint16> numbers;
    numbers.reserve(dcmCountComponents(text));
    const char* cursor = text;
    while (cursor != nullptr) {
        std::unique_ptr<char[]> component(dcmNextComponent(cursor));
        if (!component) {
            condition = DC_MemoryExhausted;
            return condition;
        }
        Uint16 number = 0;
        if (!parseHex16(component.get(), number)) {
            condition = DC_CorruptedData;
            return condition;
        }
        numbers.push_back(number);
    }
    const Uint32 count = static_cast<Uint32>(numbers.size());
    if (words)
        return putUint16Array(numbers.data(), count);
    // Outside OW only the low eight bits of a number are kept: 1FF is stored as FF.
    std::vector<Uint8> bytes(numbers.size());
    for (size_t i = 0; i < numbers.size(); ++i)
        bytes[i] = static_cast<Uint8>(numbers[i] & 0xFF);
    return putUint8Array(bytes.data(), count);
}

void DcmOtherByteOtherWord::printValueLine(std::ostream& out, bool showFullData, int level)
{
    std::string text;
    // Printing doesn't load a value that still lies in its file; the test must come before
    // getValue.
    if (value == nullptr && length != 0 && valueInFile()) {
        text = "(not loaded)";
    } else {
        const Uint8* data = static_cast<const Uint8*>(getValue(dcmLocalByteOrder));
        if (data == nullptr) {
            text = "(no value available)";
        } else {
            const bool words = (tag.getEVR() == EVR_OW);
            const Uint32 count = words ? length / 2 : length;
            const Uint32 limit = words ? PrintedWords : PrintedBytes;
            // An OW value of 40 bytes has 20 words, of which 14 are shown, followed by the dots.
            const Uint32 shown = (!showFullData && count > limit) ? limit : count;
            char one[8];
            for (Uint32 i = 0; i < shown; ++i) {
                if (words) {
                    Uint16 w;
                    // The buffer is addressed as bytes; memcpy reads a word from it without asking
                    // for alignment.
                    std::memcpy(&w, data + static_cast<size_t>(i) * 2, 2);
                    std::snprintf(one, sizeof(one), "%4.4hx", w);
                } else {
                    std::snprintf(one, sizeof(one), "%2.2x", data[i]);
                }
                if (i > 0)
                    text += '\\';
                text += one;
            }
            if (shown < count)
                text += "...";
        }
    }
    printLine(out, showFullData, level, text.c_str());
}

void DcmOtherByteOtherWord::printToPixelFile(std::ostream& out, bool showFullData, int level,
                                             const char* pixelFileName, Uint32* pixelCounter)
{
    std::string name(pixelFileName);
    name += '.';
    // The prefix img with a counter of 3 gives img.3.raw and leaves 4 for the next element. The
    // counter moves on even when no file gets written, so a number is not used twice.
    if (pixelCounter != nullptr) {
        char number[16];
        std::snprintf(number, sizeof(number), "%lu", static_cast<unsigned long>(*pixelCounter));
        name += number;
        ++*pixelCounter;
    }
    name += ".raw";

    // The file holds the words in little endian order whatever this
    // machine's order; the buffer returns to the local order afterwards.
    const bool words = (tag.getEVR() == EVR_OW);
    // Noted before getValue, which may load the value and so change the answer.
    const bool inFile = (value == nullptr && valueInFile());
    const Uint8* data = static_cast<const Uint8*>(getValue(words ? BO_LittleEndian : dcmLocalByteOrder));
    if (data == nullptr && length != 0 && inFile) {
        printLine(out, showFullData, level, "(not loaded)");
        return;
    }

    // Created exclusively: an existing file, also a link planted under the
    // name, is never followed or overwritten.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST)
            std::cerr << "Warning: output file for pixel data already exists: " << name << std::endl;
        else
            std::cerr << "Warning: can't open output file for pixel data: " << name << std::endl;
    } else {
        // An empty value has nothing to write and makes an empty file.
        bool written = (data == nullptr) || writeAll(fd, data, length);
        // Some file systems report a failed write only at close, so its result counts as well.
        if (::close(fd) != 0)
            written = false;
        if (!written) {
            // A cut-short file would pass for the whole value.
            std::cerr << "Warning: can't write output file for pixel data: " << name << std::endl;
            ::unlink(name.c_str());
        }
    }
    if (words)
        getValue(dcmLocalByteOrder);

    const std::string text = "=" + name;
    printLine(out, showFullData, level, text.c_str());
}

void DcmOtherByteOtherWord::print(std::ostream& out, bool showFullData, int level,
                                  const char* pixelFileName, Uint32* pixelCounter)
{
    if (pixelFileName != nullptr)
        printToPixelFile(out, showFullData, level, pixelFileName, pixelCounter);
    else
        printValueLine(out, showFullData, level);
}

// ---------------------------------------------------------------------------

DcmSwitchingOtherByteOtherWord::DcmSwitchingOtherByteOtherWord(const DcmTag& aTag, Uint32 aLength)
    : DcmOtherByteOtherWord(aTag, aLength), vrSwitchedForWrite(false), currentVR(EVR_OW)
{
    // The VR ox leaves bytes or words open. It is settled as OW here, in step with the starting
    // value of currentVR.
    if (tag.getEVR() == EVR_ox)
        tag.setVR(DcmValueRepresentation(EVR_OW));
}

// The copied buffer has the same view as in the source, so currentVR goes with it. Copying
// vrSwitchedForWrite too lets a copy made in the middle of a write get its OB tag back at its next
// transfer.
DcmSwitchingOtherByteOtherWord::DcmSwitchingOtherByteOtherWord(const DcmSwitchingOtherByteOtherWord& other)
    : DcmOtherByteOtherWord(other), vrSwitchedForWrite(other.vrSwitchedForWrite), currentVR(other.currentVR)
{
}

DcmSwitchingOtherByteOtherWord::~DcmSwitchingOtherByteOtherWord()
{
}

// The switch in write starts from an OB tag only, so OB is the VR to go back to. The buffer,
// byteOrder and currentVR are left alone, and a second call does nothing.
void DcmSwitchingOtherByteOtherWord::restoreVRAfterWrite()
{
    if (vrSwitchedForWrite)
        tag.setVR(DcmValueRepresentation(EVR_OB));
    vrSwitchedForWrite = false;
}

// A write broken off midway leaves the tag at OW; restoring here as well keeps that from leaking
// into the next transfer.
void DcmSwitchingOtherByteOtherWord::beginTransfer()
{
    restoreVRAfterWrite();
    DcmOtherByteOtherWord::beginTransfer();
}

void DcmSwitchingOtherByteOtherWord::endTransfer()
{
    restoreVRAfterWrite();
    DcmOtherByteOtherWord::endTransfer();
}

DcmCondition DcmSwitchingOtherByteOtherWord::read(DcmStream& stream, DcmTransferSyntaxId syntax,
                                                  DcmGroupLengthMode groupLengthMode, Uint32 maxReadLength)
{
    const DcmCondition result = DcmOtherByteOtherWord::read(stream, syntax, groupLengthMode, maxReadLength);
    // Until the whole value has arrived currentVR keeps its earlier setting; then the buffer is
    // what the tag says.
    if (transferState == TRS_Ready)
        currentVR = tag.getEVR();
    return result;
}

// Gives the value as bytes even under an OW tag. The word 0x1234 in a big endian buffer lies as 12
// 34 and is swapped to 34 12; a little endian buffer already has that order and only currentVR
// changes.
DcmCondition DcmSwitchingOtherByteOtherWord::getUint8Array(Uint8*& bytes)
{
    bytes = nullptr;
    if (currentVR == EVR_OW) {
        if (byteOrder == BO_BigEndian) {
            // Words in big endian order: their bytes in little endian order
            // are the byte stream.
            condition = DC_Normal;
            // If the swap fails, bytes stays null and both byteOrder and currentVR still describe
            // the words.
            if (swapValueField(2) != DC_Normal)
                return condition;
            byteOrder = BO_LittleEndian;
        }
        currentVR = EVR_OB;
    }
    // The base getter refuses an OW tag, so the tag is lent OB for the call. No return may come
    // between the two setVR calls, or the element would keep the wrong VR.
    const bool tagIsOW = (tag.getEVR() == EVR_OW);
    if (tagIsOW)
        tag.setVR(DcmValueRepresentation(EVR_OB));
    DcmOtherByteOtherWord::getUint8Array(bytes);
    if (tagIsOW)
        tag.setVR(DcmValueRepresentation(EVR_OW));
    return condition;
}

// Gives the value as words even under an OB tag. No byte is moved by the relabelling: the bytes 34
// 12 are declared little endian, and the base getter then asks for the local order, which yields
// 0x1234 on either kind of machine.
DcmCondition DcmSwitchingOtherByteOtherWord::getUint16Array(Uint16*& words)
{
    words = nullptr;
    if (currentVR == EVR_OB) {
        // A byte stream read as words: little endian words.
        byteOrder = BO_LittleEndian;
        currentVR = EVR_OW;
    }
    const bool tagIsOB = (tag.getEVR() == EVR_OB);
    if (tagIsOB)
        tag.setVR(DcmValueRepresentation(EVR_OW));
    DcmOtherByteOtherWord::getUint16Array(words);
    if (tagIsOB)
        tag.setVR(DcmValueRepresentation(EVR_OB));
    return condition;
}

DcmCondition DcmSwitchingOtherByteOtherWord::putUint8Array(const Uint8* bytes, Uint32 count)
{
    if (count != 0 && bytes == nullptr) {
        condition = DC_CorruptedData;
        return condition;
    }
    // New data replace whatever view the old buffer had. Unlike the base class, this one takes
    // bytes under an OW tag too.
    currentVR = tag.getEVR();
    if (count == 0)
        return putValue(nullptr, 0);
    if (putValue(bytes, count) != DC_Normal)
        return condition;
    // Bytes under an OW tag are little endian words whatever this machine.
    if (tag.getEVR() == EVR_OW && byteOrder == BO_BigEndian)
        byteOrder = BO_LittleEndian;
    alignValue();
    return condition;
}

// Refused for any count, and the value already held stays untouched; data go in through
// putUint8Array or putUint16Array, which set currentVR and byteOrder to match.
DcmCondition DcmSwitchingOtherByteOtherWord::createUint8Array(Uint32, Uint8*& bytes)
{
    bytes = nullptr;
    condition = DC_IllegalCall;
    return condition;
}

DcmCondition DcmSwitchingOtherByteOtherWord::createUint16Array(Uint32, Uint16*& words)
{
    words = nullptr;
    condition = DC_IllegalCall;
    return condition;
}

DcmCondition DcmSwitchingOtherByteOtherWord::putUint16Array(const Uint16* words, Uint32 count)
{
    if (count != 0 && (words == nullptr || count >= DCM_UndefinedLength / 2)) {
        condition = DC_CorruptedData;
        return condition;
    }
    currentVR = tag.getEVR();
    if (count == 0)
        return putValue(nullptr, 0);
    if (putValue(words, count * 2) != DC_Normal)
        return condition;
    // Words under an OB tag are kept as the byte stream they make in little
    // endian order.
    if (tag.getEVR() == EVR_OB && byteOrder == BO_BigEndian) {
        // On a big endian machine the word 0x1234 lies as 12 34 and becomes 34 12. The label has
        // to change along with the bytes, or a later getter would swap them wrongly.
        swapValueField(2);
        byteOrder = BO_LittleEndian;
    }
    return condition;
}

DcmCondition DcmSwitchingOtherByteOtherWord::write(DcmStream& stream, DcmTransferSyntaxId syntax,
                                                   DcmLengthEncoding encoding)
{
    if (transferState == TRS_NotInitialized) {
        condition = DC_IllegalCall;
        return condition;
    }
    // The view is settled once, before the first byte. After the switch below the tag is OW and
    // currentVR OB, so running this again in a resumed write would enter the second branch and
    // relabel the buffer midway.
    if (transferState == TRS_Init) {
        const DcmTransferSyntax xfer(syntax);
        const DcmVRCode tagVR = tag.getEVR();
        if (tagVR == EVR_OB && xfer.getByteOrder() != BO_Unknown && !xfer.isExplicitVR()
            && byteOrder == BO_BigEndian) {
            // Without a VR on the wire a big endian buffer goes out as words.
            tag.setVR(DcmValueRepresentation(EVR_OW));
            vrSwitchedForWrite = true;
            // A byte stream counts as little endian words, as in getUint16Array, whereas a buffer
            // of real words keeps its big endian label. currentVR then matches the OB tag that
            // restoreVRAfterWrite brings back.
            if (currentVR == EVR_OB)
                byteOrder = BO_LittleEndian;
            currentVR = EVR_OB;
        } else if (tagVR == EVR_OW && currentVR == EVR_OB) {
            // The tag says words but the buffer was last used as bytes, so it is declared little
            // endian and nothing is moved.
            byteOrder = BO_LittleEndian;
            currentVR = EVR_OW;
        }
    }
    const DcmCondition result = DcmOtherByteOtherWord::write(stream, syntax, encoding);
    // A write that stopped for lack of room keeps the OW tag, since the next call has to continue
    // under the same VR.
    if (transferState == TRS_Ready && vrSwitchedForWrite)
        restoreVRAfterWrite();
    return result;
}

// ---------------------------------------------------------------------------

DcmOverlayData::DcmOverlayData(const DcmTag& aTag, Uint32 aLength)
    : DcmSwitchingOtherByteOtherWord(aTag, aLength)
{
}

// Overlay data add no state of their own; the view of the buffer and a pending VR switch are
// copied by the base class.
DcmOverlayData::DcmOverlayData(const DcmOverlayData& other)
    : DcmSwitchingOtherByteOtherWord(other)
{
}

DcmOverlayData::~DcmOverlayData()
{
}
