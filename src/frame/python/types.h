// The Python type objects, made from the binding tables, and their instances.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "frame/member.h"

namespace vantrel::python {

struct Instance {
    PyObject ob_base;
    ClsBase* native;               ///< holds one reference
    const Member* const* methods;  ///< those of the instance's type
};

inline Instance& asInstance(PyObject* object) {
    return *reinterpret_cast<Instance*>(object);
}

/// Makes a type object for each table and adds it to the module. False with a Python exception set.
bool addTypes(PyObject* module);

PyTypeObject* typeFor(const std::type_info& nativeClass);
/// Whether the object is of one of these types, or of a subclass.
bool isInstance(PyObject* object);

/// A new instance that owns the object, or None for null.
PyObject* wrap(Ref<ClsBase> object);

}  // namespace vantrel::python
