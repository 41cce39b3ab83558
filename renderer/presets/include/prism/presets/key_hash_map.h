#pragma once
// A map from 64-bit key hashes to values for the per-frame lookups of the draw-call matching:
// open addressing with linear probing over a power-of-two table. The keys are XXH3 hashes,
// so their low bits index the table directly. Entries are only ever added.
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

namespace Prism {

template <class Value>
class KeyHashMap {
public:
    size_t size() const { return count; }
    bool empty() const { return count == 0; }

    // The value of `key`, or null.
    const Value* find(uint64_t key) const {
        if (slots.empty()) {
            return nullptr;
        }
        const size_t mask = slots.size() - 1;
        for (size_t i = size_t(key) & mask;; i = (i + 1) & mask) {
            const Slot& slot = slots[i];
            if (!slot.used) {
                return nullptr;
            }
            if (slot.key == key) {
                return &slot.value;
            }
        }
    }
    Value* find(uint64_t key) { return const_cast<Value*>(std::as_const(*this).find(key)); }

    const Value& at(uint64_t key) const {
        const Value* value = find(key);
        if (value == nullptr) {
            throw std::out_of_range("KeyHashMap::at");
        }
        return *value;
    }

    // The value of `key`, added value-initialised when missing.
    Value& operator[](uint64_t key) {
        if (Value* value = find(key)) {
            return *value;
        }
        if (2 * (count + 1) > slots.size()) {
            grow();
        }
        Slot& slot = emptySlot(key);
        slot.used = true;
        slot.key = key;
        slot.value = Value();
        count++;
        return slot.value;
    }

private:
    struct Slot {
        uint64_t key = 0;
        bool used = false;
        Value value{};
    };

    std::vector<Slot> slots;
    size_t count = 0;

    Slot& emptySlot(uint64_t key) {
        const size_t mask = slots.size() - 1;
        size_t i = size_t(key) & mask;
        while (slots[i].used) {
            i = (i + 1) & mask;
        }
        return slots[i];
    }

    void grow() {
        std::vector<Slot> old = std::move(slots);
        slots.clear();
        slots.resize(old.empty() ? 64 : old.size() * 2);
        for (Slot& s : old) {
            if (s.used) {
                Slot& slot = emptySlot(s.key);
                slot = std::move(s);
            }
        }
    }
};

}  // namespace Prism
