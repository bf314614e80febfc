#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <type_traits>

namespace rivetta
{
// A small, trivially copyable value that a writer publishes whole and any thread reads whole, without
// a lock: a reader never sees half of one write and half of another.
//
// The value lives in two slots. A write goes into the slot readers are not directed to and then
// redirects them, so a reader never waits for a write in progress (a writer stopped half-way holds up
// nobody); it only copies again when two whole writes passed during its copy. Writers take turns.
template <typename Value>
class SeqLock
{
    static_assert (std::is_trivially_copyable_v<Value>, "the value is copied as raw words");

public:
    SeqLock() : SeqLock (Value {}) {}

    explicit SeqLock (const Value& initial)
    {
        for (auto& slot : slots)
            writeWords (slot, initial);
    }

    Value load() const noexcept
    {
        for (;;)
        {
            const auto& slot = slots[(size_t) current.load()];
            const auto before = slot.sequence.load();

            if ((before & 1u) == 0)
            {
                const auto copy = readWords (slot);

                if (slot.sequence.load() == before)
                    return fromWords (copy);
            }
        }
    }

    void store (const Value& newValue) noexcept
    {
        update ([&newValue] (Value& value) { value = newValue; });
    }

    // Changes the value in place: fn gets the latest value to edit, and readers see the edited one.
    template <typename Function>
    void update (Function&& fn) noexcept
    {
        while (writing.exchange (true))
            std::this_thread::yield();

        const auto from = current.load();
        auto value = fromWords (readWords (slots[(size_t) from]));
        fn (value);

        auto& next = slots[(size_t) (1 - from)];
        next.sequence.fetch_add (1);
        writeWords (next, value);
        next.sequence.fetch_add (1);
        current.store (1 - from);

        writing.store (false);
    }

private:
    static constexpr size_t numWords = (sizeof (Value) + sizeof (std::uint64_t) - 1) / sizeof (std::uint64_t);
    using Words = std::array<std::uint64_t, numWords>;

    struct Slot
    {
        std::atomic<std::uint32_t> sequence { 0 };
        std::array<std::atomic<std::uint64_t>, numWords> words {};
    };

    static Words readWords (const Slot& slot) noexcept
    {
        Words copy;
        for (size_t i = 0; i < numWords; ++i)
            copy[i] = slot.words[i].load();
        return copy;
    }

    static void writeWords (Slot& slot, const Value& value) noexcept
    {
        Words copy {};
        std::memcpy (copy.data(), &value, sizeof (Value));

        for (size_t i = 0; i < numWords; ++i)
            slot.words[i].store (copy[i]);
    }

    static Value fromWords (const Words& copy) noexcept
    {
        Value value;
        std::memcpy (static_cast<void*> (&value), copy.data(), sizeof (Value));
        return value;
    }

    std::array<Slot, 2> slots;
    std::atomic<int> current { 0 };
    std::atomic<bool> writing { false };
};
} // namespace rivetta
