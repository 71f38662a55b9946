#ifndef IMAGING_DIMONOPIXELTEMPLATE_H
#define IMAGING_DIMONOPIXELTEMPLATE_H

#include <cstdint>
#include <new>

#include "foundation/FndTypes.h"
#include "imaging/DiMessage.h"
#include "imaging/DiMonoPixelBase.h"
#include "imaging/DiPixelArithmetic.h"
#include "imaging/DiRepresentationBase.h"

// The inter-representation of a monochrome image with values of type T:
// every pixel of every frame it holds, frame after frame, row after row,
// with the value range of the image and the VOI windows derived from it.
// Subclasses fill the array: the modality input templates, the frame copy,
// the geometry copies.  The renderer reads representationCode(),
// dataArray(), getCount() and getModality().
template <typename T>
class DiMonoPixelTemplate : public DiMonoPixelBase, public DiRepresentationBase
{
public:
    // No modality transformation, no array yet.
    explicit DiMonoPixelTemplate(Uint32 pixelCount)
        : DiMonoPixelBase(pixelCount), data(nullptr), minValue{0, 0}, maxValue{0, 0} {}
    // The count of the input-representation; the modality reference is
    // taken over.
    DiMonoPixelTemplate(const DiStoredPixelBase* input, DiModalityTransformation* aModality)
        : DiMonoPixelBase(input, aModality), data(nullptr), minValue{0, 0}, maxValue{0, 0} {}
    // Shares the source's modality transformation.
    DiMonoPixelTemplate(const DiMonoPixelBase* source, Uint32 pixelCount)
        : DiMonoPixelBase(source, pixelCount), data(nullptr), minValue{0, 0}, maxValue{0, 0} {}
    ~DiMonoPixelTemplate() override { delete[] data; }

    DiRepresentation representationCode() const override { return DiRepresentationOf<T>::value; }
    const void* dataArray() const override { return data; }
    void** dataArrayAddress() override { return reinterpret_cast<void**>(&data); }

    const T* getData() const { return data; }
    // [0] the smallest (largest) value, [1] the second smallest (largest).
    T getMinValue(int index) const { return minValue[index & 1]; }
    T getMaxValue(int index) const { return maxValue[index & 1]; }

    // mode bit 1: the first pair becomes minimum and maximum (searched in
    // the array when both are 0) and the second pair is cleared; bit 2: the
    // second pair is searched.  Nothing without an array.
    void determineMinMax(T minimum = 0, T maximum = 0, int mode = 0x1);

    bool minMaxValues(double& minimum, double& maximum) const override
    {
        minimum = minValue[0];
        maximum = maxValue[0];
        return true;
    }
    bool minMaxWindow(int index, double& center, double& width) override;
    bool getHistogramWindow(double fraction, double& center, double& width) override;

    // Histograms wider than this many values are not built: the window
    // then fails (32-bit values can span 2^32 bins).
    static const std::uint64_t MaxHistogramBins = 1ull << 24;

protected:
    void determineSecondPair();

    T* data;
    T minValue[2];
    T maxValue[2];
};

template <typename T>
void DiMonoPixelTemplate<T>::determineMinMax(T minimum, T maximum, int mode)
{
    if (data == nullptr)
        return;
    if (mode & 0x1) {
        if (minimum == 0 && maximum == 0 && count > 0)
            diMinMaxOf(data, count, minimum, maximum);
        minValue[0] = minimum;
        maxValue[0] = maximum;
        minValue[1] = 0;
        maxValue[1] = 0;
    }
    if (mode & 0x2)
        determineSecondPair();
}

template <typename T>
void DiMonoPixelTemplate<T>::determineSecondPair()
{
    if (data == nullptr)
        return;
    bool haveMin = false;
    bool haveMax = false;
    for (Uint32 i = 0; i < count; ++i) {
        const T v = data[i];
        if (v > minValue[0] && (!haveMin || v < minValue[1])) {
            minValue[1] = v;
            haveMin = true;
        }
        if (v < maxValue[0] && (!haveMax || v > maxValue[1])) {
            maxValue[1] = v;
            haveMax = true;
        }
    }
}

template <typename T>
bool DiMonoPixelTemplate<T>::minMaxWindow(int index, double& center, double& width)
{
    if (index != 0 && index != 1)
        return false;
    if (index == 1 && minValue[1] == 0 && maxValue[1] == 0 && data != nullptr)
        determineSecondPair();
    center = (static_cast<double>(minValue[index]) + static_cast<double>(maxValue[index])) / 2;
    width = static_cast<double>(maxValue[index]) - static_cast<double>(minValue[index]);
    return width > 0;
}

template <typename T>
bool DiMonoPixelTemplate<T>::getHistogramWindow(double fraction, double& center, double& width)
{
    if (data == nullptr || !(minValue[0] < maxValue[0]))
        return false;
    const std::int64_t low = minValue[0];
    const std::uint64_t bins = static_cast<std::uint64_t>(static_cast<std::int64_t>(maxValue[0]) - low) + 1;
    if (bins > MaxHistogramBins)
        return false;
    Uint32* histogram = new (std::nothrow) Uint32[bins]();
    if (histogram == nullptr)
        return false;
    for (Uint32 i = 0; i < count; ++i) {
        const T v = data[i];
        if (v >= minValue[0] && v <= maxValue[0])
            ++histogram[static_cast<std::int64_t>(v) - low];
        else
            DiMessageLine(DiMsgWarnings) << "invalid value (" << v << ") in "
                                         << "int DiMonoPixelTemplate<T>::getHistogramWindow() ! ";
    }
    const std::uint64_t threshold = diClampToType<Uint32>(static_cast<double>(count) * fraction);
    std::uint64_t i = 0;
    std::uint64_t sum = 0;
    while (i < bins && sum < threshold)
        sum += histogram[i++];
    const std::int64_t lower = i < bins ? low + static_cast<std::int64_t>(i) : 0;
    std::uint64_t j = bins;
    sum = 0;
    while (j > 0 && sum < threshold)
        sum += histogram[--j];
    // One above the largest value when nothing is cut at the top: 64 bits
    // hold it for every pixel type.
    const std::int64_t upper = j > 0 ? low + static_cast<std::int64_t>(j) : 0;
    delete[] histogram;
    if (lower >= upper)
        return false;
    center = (static_cast<double>(lower) + static_cast<double>(upper)) / 2;
    width = static_cast<double>(upper - lower);
    return width > 0;
}

// An inter-representation holding a range of frames of another one of the
// same type, copied unchanged; its minimum and maximum stay 0.
template <typename T>
class DiMonoFrameCopyTemplate : public DiMonoPixelTemplate<T>
{
public:
    // firstValue = first frame x Rows x Columns of the source, pixelCount =
    // frames x Rows x Columns.  Values beyond the end of the source are 0.
    DiMonoFrameCopyTemplate(const DiMonoPixelTemplate<T>* source, Uint32 firstValue, Uint32 pixelCount)
        : DiMonoPixelTemplate<T>(source, pixelCount)
    {
        if (source == nullptr || source->getCount() == 0 || source->getData() == nullptr)
            return;
        const Uint32 available = firstValue < source->getCount() ? source->getCount() - firstValue : 0;
        copyData(source->getData() + (available > 0 ? firstValue : 0), available);
    }

    // Allocates the array and copies pixel count values from first, of which
    // only `available` exist (the rest are 0).
    void copyData(const T* first, Uint32 available)
    {
        delete[] this->data;
        this->data = new (std::nothrow) T[this->count];
        if (this->data == nullptr)
            return;
        const Uint32 n = available < this->count ? available : this->count;
        for (Uint32 i = 0; i < n; ++i)
            this->data[i] = first[i];
        for (Uint32 i = n; i < this->count; ++i)
            this->data[i] = 0;
    }
};

#endif
