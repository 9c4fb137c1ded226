#pragma once
// Publishes a small parameter record from control threads to the render thread.
//
// A triple buffer: writers (serialised among themselves by a short spin lock that the
// reader never takes) fill the back slot and swap it with the middle one; the reader
// swaps the middle slot with its front slot when a new record is waiting. The reader
// never blocks and always sees a whole record, never a mix of two writes.

#include <atomic>
#include <cstdint>
#include <type_traits>

namespace snd::fx {

template <class T>
class ParamExchange {
    static_assert(std::is_trivially_copyable_v<T>, "records are copied as plain data");

public:
    explicit ParamExchange(const T& initial = T{})
    {
        for (Slot& s : slots_)
            s.value = initial;
        latest_ = initial;
    }

    // Any thread. `first` tells the reader that this is the first record ever written.
    void write(const T& value)
    {
        SpinGuard g(lock_);
        latest_ = value;
        Slot& s = slots_[back_];
        s.value = value;
        s.first = !written_;
        written_ = true;
        back_ = std::uint8_t(middle_.exchange(std::uint8_t(back_ | Fresh), std::memory_order_acq_rel) & IndexMask);
    }

    // Any thread: the last record written (or the initial one).
    T latest() const
    {
        SpinGuard g(lock_);
        return latest_;
    }

    // Changes the latest record under the writers' lock and publishes it: `edit` gets a
    // T& and returns false to cancel. Returns what `edit` returned.
    template <class F>
    bool update(F&& edit)
    {
        SpinGuard g(lock_);
        T next = latest_;
        if (!edit(next))
            return false;
        latest_ = next;
        Slot& s = slots_[back_];
        s.value = next;
        s.first = !written_;
        written_ = true;
        back_ = std::uint8_t(middle_.exchange(std::uint8_t(back_ | Fresh), std::memory_order_acq_rel) & IndexMask);
        return true;
    }

    // Reader (render thread) only: the newest record when one arrived since the last
    // call, else null. *first is set when it is the first record ever written.
    const T* fetch(bool* first = nullptr)
    {
        if (!(middle_.load(std::memory_order_acquire) & Fresh))
            return nullptr;
        front_ = std::uint8_t(middle_.exchange(front_, std::memory_order_acq_rel) & IndexMask);
        if (first)
            *first = slots_[front_].first;
        return &slots_[front_].value;
    }

private:
    struct Slot {
        T value{};
        bool first = false;
    };
    struct SpinGuard {
        explicit SpinGuard(std::atomic_flag& f) : f_(f)
        {
            while (f_.test_and_set(std::memory_order_acquire)) {
            }
        }
        ~SpinGuard() { f_.clear(std::memory_order_release); }
        std::atomic_flag& f_;
    };
    static constexpr std::uint8_t Fresh = 4;
    static constexpr std::uint8_t IndexMask = 3;

    Slot slots_[3];
    std::atomic<std::uint8_t> middle_{1};
    std::uint8_t back_ = 0;    // writers, under lock_
    std::uint8_t front_ = 2;   // reader only
    bool written_ = false;     // writers, under lock_
    T latest_{};               // writers, under lock_
    mutable std::atomic_flag lock_ = ATOMIC_FLAG_INIT;
};

} // namespace snd::fx
