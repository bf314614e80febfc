#pragma once

#include "dsp/filters/Filter.h"

#include <memory>

class DynFilterProcessor;

// A message-thread copy of a dynamic filter's design for charts. The processor's lock, which its audio
// thread takes for every block, is held only to read the design's family, kind and parameter values;
// the copy is remade when the family or kind changes, and responses are evaluated on it without a lock.
class FilterDesignCopy
{
public:
    // Takes the processor's current design; the copy is empty when the processor holds none or a
    // design the kit cannot make again.
    void update (const DynFilterProcessor& processor);

    const Dsp::Filter* get() const noexcept { return copy.get(); }

private:
    std::unique_ptr<Dsp::Filter> copy;
    const char* familyName = nullptr;
    const char* kindName = nullptr;
};
