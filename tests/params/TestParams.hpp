#pragma once

#include "params/Param.hpp"
#include "storage/Stream.hpp"

#include <cstdint>
#include <string>
#include <vector>

// Small concrete kinds over the generic ones, and a byte stream in memory, for the parameter tests.
namespace paramtest {

inline ParamText gainName{L"Gain"};

// Values 0..100 (MustBeGreaterOrEq / MustBeLessOrEq), default 5, list 1, 2, 3 and a user entry.
class GainParam : public k6120::ParamDstInt32Common {
public:
    explicit GainParam(int* field, int defaultValue = 5)
        : ParamDstInt32Common(field, &gainName), m_default(defaultValue)
    {
    }
    int GetDefault() const override { return m_default; }
    void Validate(const int& v) const override
    {
        if (v < 0) {
            throw k6120::Exceptions::MustBeGreaterOrEq(*this, GetText(0));
        }
        if (v > 100) {
            throw k6120::Exceptions::MustBeLessOrEq(*this, GetText(100));
        }
    }
    k6120::VariableList GetValidValues() const override
    {
        return k6120::MakeValidValues(std::vector<int>{1, 2, 3}, true);
    }

private:
    int m_default;
};

// A number kind of any field type that accepts everything but values below `minimum`.
template <class T>
class NumberParam : public k6120::ParamDstUFloatTempl<T> {
public:
    explicit NumberParam(T* field, T minimum = T(-1000000), T defaultValue = T(1))
        : k6120::ParamDstUFloatTempl<T>(field, k6120::ParamNumberFormat{4, true, false, false}),
          m_minimum(minimum),
          m_default(defaultValue)
    {
    }
    T GetDefault() const override { return m_default; }
    void Validate(const T& v) const override
    {
        if (v < m_minimum) {
            throw k6120::Exceptions::MustBeGreaterOrEq(*this, this->GetText(m_minimum));
        }
    }
    k6120::VariableList GetValidValues() const override { return k6120::VariableList{k6120::MakeUserVariable()}; }

private:
    T m_minimum;
    T m_default;
};

template <class T>
class FreqParam : public k6120::ParamDstFreqTempl<T> {
public:
    FreqParam(T* field, k6120::ParamFreqUnit unit)
        : k6120::ParamDstFreqTempl<T>(field, k6120::ParamNumberFormat{6, true, false, false}, unit)
    {
    }
    T GetDefault() const override { return T(0); }
    void Validate(const T&) const override {}
    k6120::VariableList GetValidValues() const override { return {}; }
};

class ShownParam : public k6120::ParamDstValueWithUnitTempl<float> {
public:
    ShownParam(float* field, float scale, float offset)
        : ParamDstValueWithUnitTempl(field, k6120::ParamNumberFormat{6, true, false, false}, scale, offset, L"°F")
    {
    }
    float GetDefault() const override { return 0.0f; }
    void Validate(const float&) const override {}
    k6120::VariableList GetValidValues() const override { return {}; }
};

class SwitchOnOff : public k6120::ParamDstBoolOnOff {
public:
    explicit SwitchOnOff(bool* field) : ParamDstBoolOnOff(field) {}
    bool GetDefault() const override { return false; }
};

class SwitchYesNo : public k6120::ParamDstBoolYesNo {
public:
    explicit SwitchYesNo(bool* field, const ParamText* name = nullptr) : ParamDstBoolYesNo(field, name) {}
    bool GetDefault() const override { return false; }
};

// Any field type with a plain decimal text; for raw stream tests.
template <class T>
class RawParam : public k6120::ParamDstTemplate<T> {
public:
    explicit RawParam(T* field) : k6120::ParamDstTemplate<T>(field) {}
    T GetDefault() const override { return T{}; }
    std::wstring GetText(const T&) const override { return L"?"; }
    T Parse(std::wstring_view) const override { throw k6120::Exceptions::InvalidText(*this); }
    void Validate(const T&) const override {}
    k6120::VariableList GetValidValues() const override { return {}; }
};

// A growing byte vector behind the program's memory stream. The memory stream cannot write into a
// vector whose storage is not yet allocated, so the empty one gets some room first.
struct MemoryStream {
    MemoryStream()
    {
        bytes.reserve(64);
        stream.AttachVector(&bytes);
    }
    explicit MemoryStream(std::vector<std::uint8_t> content) : bytes(std::move(content)) { stream.AttachVector(&bytes); }
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    std::vector<std::uint8_t> bytes;
    k6120::StreamMem stream;
};

}  // namespace paramtest
