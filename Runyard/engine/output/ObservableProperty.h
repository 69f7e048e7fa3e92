#pragma once
// The one rule every observable object of the app follows: a setter stores and notifies only when
// the new value differs from the stored one.
#include <utility>

namespace runyard {

// Stores `value` in `field` and returns true when it differed; the caller then emits its signal.
template <class T, class U> bool assignIfChanged(T& field, U&& value) {
    if (field == value) return false;
    field = std::forward<U>(value);
    return true;
}

} // namespace runyard
