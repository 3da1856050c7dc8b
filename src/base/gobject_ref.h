#pragma once

#include <glib-object.h>

#include <utility>

namespace vellomar::base {

// An owned reference to a GObject, released on every way out.
template <typename T>
class GRef {
public:
    GRef() = default;
    // Takes over a reference the caller owns (a "transfer full" result).
    static GRef adopt(T* object)
    {
        GRef ref;
        ref.m_object = object;
        return ref;
    }
    // Adds a reference of its own.
    static GRef share(T* object)
    {
        if (object)
            g_object_ref(object);
        return adopt(object);
    }
    GRef(const GRef& other) : m_object(other.m_object)
    {
        if (m_object)
            g_object_ref(m_object);
    }
    GRef(GRef&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    GRef& operator=(GRef other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~GRef()
    {
        if (m_object)
            g_object_unref(m_object);
    }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    // For a function that hands out a new reference through a pointer argument.
    T** out()
    {
        *this = GRef();
        return &m_object;
    }

private:
    T* m_object = nullptr;
};

}  // namespace vellomar::base
