// The three ways from Python into a native object. Each fails with a Python exception set, and never throws.
#pragma once

#include "frame/python/types.h"

namespace vantrel::python {

PyObject* callMethod(ClsBase& self, const Member& method, std::span<PyObject* const> arguments);
PyObject* getProperty(ClsBase& self, const Member& property);
bool setProperty(ClsBase& self, const Member& property, PyObject* value);

}  // namespace vantrel::python
