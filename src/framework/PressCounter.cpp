#include "framework/PressCounter.h"

PressCounter::~PressCounter() { watch (nullptr); }

void PressCounter::watch (ParameterValueObject* valueObject)
{
    if (valueObject == watched.get())
        return;

    // once removed, the old object no longer calls: nothing of it is counted after this
    if (watched != nullptr)
        watched->removeListener (this);

    watched = valueObject;
    watchedObject = valueObject;
    lastSeen = valueObject != nullptr ? valueObject->getValue() : 0.0f;
    presses = 0;

    if (valueObject != nullptr)
        valueObject->addListener (this);
}

void PressCounter::parameterValueObjectChanged (ParameterValueObject* changed)
{
    // the object calls its listeners one thread at a time, so each change is seen in its order
    if (changed != watchedObject.load())
        return;

    const auto now = changed->getValue();

    if (lastSeen.exchange (now) == 0.0f && now != 0.0f)
        ++presses;
}
