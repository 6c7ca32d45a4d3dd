// The module's entry point, and the other symbols that the shared library exports.

#include "frame/python/types.h"

#include "core/version.h"

namespace {

PyModuleDef moduleDefinition = {
    PyModuleDef_HEAD_INIT,
    "vantrel2",
    "vantrel2: internet protocols, cryptography, certificates, documents and archives.",
    -1,
};

}  // namespace

#pragma GCC visibility push(default)

extern "C" PyObject* PyInit_vantrel2() {
    try {
        vantrel::setHostDescription(std::string("Python ") + Py_GetVersion() + ", " + Py_GetPlatform());
        PyObject* module = PyModule_Create(&moduleDefinition);
        if (module && !vantrel::python::addTypes(module)) Py_CLEAR(module);
        return module;
    } catch (const std::exception& error) {
        PyErr_SetString(PyExc_ImportError, error.what());
        return nullptr;
    }
}

// Part of the binary interface, though not of the Python one.
class Cvantrel {
public:
    Cvantrel();
    Cvantrel& operator=(const Cvantrel&);
};

Cvantrel::Cvantrel() = default;
Cvantrel& Cvantrel::operator=(const Cvantrel&) = default;

extern "C" {
int nvantrel = 0;

int fnvantrel() {
    return 42;
}
}

#pragma GCC visibility pop
