#pragma once

// Callback objects bound to one object and one of its member operations: the key handlers and
// commands that key bars and key maps call. A key map keeps only a pointer to a callback; the
// window that made the callback owns it and keeps it alive while it is bound. The repeat flag
// says whether the callback may run again while its key is held.
namespace widgets {

class Ftion {
public:
    explicit Ftion(bool repeatFlag = false) : repeat(repeatFlag) {}
    virtual ~Ftion() = default;

    virtual void Invoke() = 0;
    // Runs the callback and answers whether it did its work.
    virtual bool InvokeReport()
    {
        Invoke();
        return true;
    }

    bool repeat;
};

template <class T>
class FtionVoid : public Ftion {
public:
    using Method = void (T::*)();
    FtionVoid(T* target, Method method, bool repeatFlag = false) : Ftion(repeatFlag), m_target(target), m_method(method) {}

    void Invoke() override
    {
        if (m_target && m_method) {
            (m_target->*m_method)();
        }
    }

private:
    T* m_target;
    Method m_method;
};

template <class T>
class FtionBool : public Ftion {
public:
    using Method = bool (T::*)();
    FtionBool(T* target, Method method, bool repeatFlag = false) : Ftion(repeatFlag), m_target(target), m_method(method) {}

    void Invoke() override { InvokeReport(); }
    bool InvokeReport() override { return m_target && m_method && (m_target->*m_method)(); }

private:
    T* m_target;
    Method m_method;
};

}  // namespace widgets
