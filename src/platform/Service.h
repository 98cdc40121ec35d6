#pragma once

#include <QMutex>
#include <functional>
#include <memory>

// One replaceable instance of an operating-system adapter. Production code asks for
// `Service<T>::get()`; tests put their own implementation in with `Service<T>::set()`.
// The factory that builds the production backend is given once, by the adapter's .cpp.
template <class Interface>
class Service
{
public:
    static Interface &get()
    {
        QMutexLocker lock(&mutex());
        auto &slot = instance();
        if (!slot)
            slot = factory()();
        return *slot;
    }

    // Replaces the adapter; passing nothing goes back to the production backend.
    static void set(std::unique_ptr<Interface> replacement)
    {
        QMutexLocker lock(&mutex());
        instance() = std::move(replacement);
    }

    static std::function<std::unique_ptr<Interface>()> &factory();

private:
    static std::unique_ptr<Interface> &instance()
    {
        static std::unique_ptr<Interface> slot;
        return slot;
    }
    static QMutex &mutex()
    {
        static QMutex m;
        return m;
    }
};

// Defines the production factory of an adapter in its .cpp file.
#define BRINMOOR_DEFAULT_SERVICE(Interface, Backend)                                   \
    template <>                                                                        \
    std::function<std::unique_ptr<Interface>()> &Service<Interface>::factory()         \
    {                                                                                  \
        static std::function<std::unique_ptr<Interface>()> make = [] {                \
            return std::unique_ptr<Interface>(new Backend());                          \
        };                                                                             \
        return make;                                                                   \
    }

// Declares, in an adapter's header, that its production factory is defined elsewhere.
#define BRINMOOR_DECLARE_SERVICE(Interface)                                            \
    template <>                                                                        \
    std::function<std::unique_ptr<Interface>()> &Service<Interface>::factory();
