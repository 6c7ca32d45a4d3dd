/*
 * Translates Python values into native Arguments and native Results back into Python objects.
 * Arguments borrows text and buffer memory where it can, so the Python values must outlive the
 * native call, and release() must follow it with the interpreter lock held. A failed conversion
 * leaves a Python exception set and returns false or null, upon which the caller skips the native
 * function.
 */
#include "frame/python/conversion.h"

#include <utility>

namespace vantrel::python {
namespace {

// Returns false so that a converter can set the exception and fail in one statement.
bool raise(PyObject* exception, const char* message) {
    PyErr_SetString(exception, message);
    return false;
}

template <class Integer>
bool checkRange(int64_t value) {
    // The comparison is by value, not by bit pattern: for uint32_t both -1 and 4294967296 are
    // refused.
    return std::in_range<Integer>(value) || raise(PyExc_OverflowError, "integer does not fit in 32 bits");
}

bool convertInteger(PyObject* value, Argument& out) {
    if (PyFloat_Check(value)) return raise(PyExc_TypeError, "integer argument expected, got float");
    out.integer = PyLong_AsLongLong(value);
    // PyLong_AsLongLong returns -1 both for a real -1 and for an error, so only then is the error
    // indicator consulted.
    return out.integer != -1 || !PyErr_Occurred();
}

bool convertObject(PyObject* value, ValueType type, Argument& out) {
    out.object = nullptr;
    // The null object left here is skipped when NativeCall collects the objects to lock.
    if (value == Py_None && type.kind == ValueType::ObjectOrNone) return true;
    // A parameter declared as ClsBase itself has no single Python type, so any object that
    // isInstance accepts will do.
    PyTypeObject* expected = *type.nativeClass == typeid(ClsBase) ? nullptr : typeFor(*type.nativeClass);
    if (expected ? !PyObject_TypeCheck(value, expected) : !isInstance(value)) {
        PyErr_Format(PyExc_TypeError, "%s object required, not %s", expected ? expected->tp_name : "vantrel2",
                     Py_TYPE(value)->tp_name);
        return false;
    }
    out.object = asInstance(value).native;
    return out.object->checkObjectValidity() || raise(PyExc_TypeError, "Invalid Vantrel object arg.");
}

/// Lends the bytes of a large result to a memoryview, so that they need not be copied.
struct BufferOwner {
    // Must stay the first member, because Python handles the object through a PyObject pointer
    // that of() casts back.
    PyObject head;
    DataBuffer bytes;

    static DataBuffer& of(PyObject* self) { return reinterpret_cast<BufferOwner*>(self)->bytes; }

    static int lend(PyObject* self, Py_buffer* view, int flags) {
        // The view takes a reference to self, so the bytes live as long as any view on them. A
        // request for a writable buffer fails.
        return PyBuffer_FillInfo(view, self, of(self).data(), std::ssize(of(self)), /*readonly=*/1, flags);
    }

    static void release(PyObject* self) {
        // PyObject_Free runs no C++ destructor, so the buffer is destroyed by hand first.
        std::destroy_at(&of(self));
        PyObject_Free(self);
    }

    static PyObject* make(DataBuffer&& bytes) {
        static PyBufferProcs procedures = {.bf_getbuffer = lend};
        static PyTypeObject type = {.ob_base = {PyObject_HEAD_INIT(nullptr) 0},
                                    .tp_name = "vantrel2._Buffer",
                                    .tp_basicsize = sizeof(BufferOwner),
                                    .tp_dealloc = release,
                                    .tp_as_buffer = &procedures,
                                    .tp_flags = Py_TPFLAGS_DEFAULT};
        PyObject* self = PyType_Ready(&type) == 0 ? PyObject_New(PyObject, &type) : nullptr;
        // PyObject_New initialises only the object header, so the DataBuffer has to be constructed
        // in place before anything uses or frees it.
        if (self) std::construct_at(&of(self), std::move(bytes));
        return self;
    }
};

PyObject* toMemoryView(DataBuffer&& bytes) {
    constexpr size_t kSmallestLoan = 64 * 1024;
    // 100,000 bytes in a capacity of 150,000 are lent, but in a capacity of 300,000 they are
    // copied, since a long-lived view would hold on to the unused space.
    const bool worthLending = bytes.size() >= kSmallestLoan && bytes.capacity() <= 2 * bytes.size();
    PyObject* owner = worthLending ? BufferOwner::make(std::move(bytes))
                                   : PyBytes_FromStringAndSize(bytes.text().data(), std::ssize(bytes));
    if (!owner) return nullptr;
    PyObject* view = PyMemoryView_FromObject(owner);
    // The view has its own reference to the owner. If creating the view failed, this frees the
    // owner.
    Py_DECREF(owner);
    return view;
}

}  // namespace

bool Arguments::addForMethod(PyObject* value, ValueType type) {
    Argument& out = values_[count_++];
    switch (type.kind) {
        case ValueType::Text: return convertText(value, out);
        case ValueType::Bytes: return convertBytes(value, out);
        case ValueType::Bool:
        // A Bool argument keeps its integer value here, so 2 arrives as 2, whereas a setter turns
        // it into 1.
        case ValueType::Int32: return convertInteger(value, out) && checkRange<int32_t>(out.integer);
        case ValueType::Int64: return convertInteger(value, out);
        case ValueType::Uint32:
            // Masks and flags are often written as negative numbers, so these wrap.
            if (!PyLong_Check(value)) return raise(PyExc_TypeError, "integer type required");
            // Keeps the low 32 bits: -1 becomes 4294967295.
            out.integer = static_cast<uint32_t>(PyLong_AsUnsignedLongMask(value));
            return true;
        case ValueType::Float: out.real = PyFloat_AsDouble(value); return !PyErr_Occurred();
        default: return convertObject(value, type, out);
    }
}

bool Arguments::addForSetter(PyObject* value, ValueType type) {
    // Python passes null when a script deletes the attribute.
    if (!value) return raise(PyExc_TypeError, "null object");
    switch (type.kind) {
        case ValueType::Bool:
            // Python's bool is a subclass of int, so True and 5 both pass, and both are stored as
            // 1.
            if (!PyLong_Check(value)) return raise(PyExc_TypeError, "boolean type required");
            values_[count_++].integer = PyObject_IsTrue(value);
            return !PyErr_Occurred();
        case ValueType::Uint32:
            if (!PyLong_Check(value)) return raise(PyExc_TypeError, "integer type required");
            // Unlike a method's argument, a negative number does not wrap here: -1 raises
            // OverflowError.
            return convertInteger(value, values_[count_]) && checkRange<uint32_t>(values_[count_++].integer);
        case ValueType::Int32:
            if (!PyLong_Check(value)) return raise(PyExc_TypeError, "integer type required");
            break;
        case ValueType::Int64:
            if (!PyLong_Check(value)) return raise(PyExc_TypeError, "64-bit integer type required");
            break;
        default: break;
    }
    return addForMethod(value, type);
}

void Arguments::release() {
    while (borrowedCount_ > 0) PyBuffer_Release(&borrowed_[--borrowedCount_]);
}

bool Arguments::convertText(PyObject* value, Argument& out) {
    if (!PyUnicode_Check(value)) return raise(PyExc_TypeError, "string type required");
    Py_ssize_t size = 0;
    // The UTF-8 form is cached inside the string object, so the pointer is valid only while that
    // object lives. A lone surrogate cannot be encoded and fails here with Python's own exception.
    const char* utf8 = PyUnicode_AsUTF8AndSize(value, &size);
    if (!utf8) return false;

    std::string_view text(utf8, static_cast<size_t>(size));
    if (text.find('\0') != std::string_view::npos) return raise(PyExc_ValueError, "embedded null character");
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    out.bytes = {asBytes(text).data(), text.size()};
    return true;
}

bool Arguments::convertBytes(PyObject* value, Argument& out) {
    if (!PyMemoryView_Check(value)) return raise(PyExc_TypeError, "memoryview type required");
    constexpr const char* kUnreadable = "contiguous memoryview type required";
    Py_buffer& buffer = borrowed_[borrowedCount_];
    // This request also accepts strided views, which are flattened below. The count goes up only
    // after success, so release() never touches a buffer that was not obtained.
    if (PyObject_GetBuffer(value, &buffer, PyBUF_FULL_RO) < 0) return raise(PyExc_TypeError, kUnreadable);
    ++borrowedCount_;

    const auto size = static_cast<size_t>(buffer.len);
    out.bytes = {static_cast<const uint8_t*>(buffer.buf), size};
    // Only read-only, contiguous memory is passed on as it is. Taking every second byte of
    // b"abcdef" gives a view of length 3, which is copied as "ace".
    if (buffer.readonly && PyBuffer_IsContiguous(&buffer, 'C')) return true;

    // Another thread could change writable bytes under a parser that has already checked them.
    uint8_t* copy = copies_.emplace_back().extend(size).data();
    out.bytes.data = copy;
    return size == 0 || PyBuffer_ToContiguous(copy, &buffer, buffer.len, 'C') == 0 ||
           raise(PyExc_TypeError, kUnreadable);
}

PyObject* toPython(Result& result, ValueType type) {
    switch (type.kind) {
        case ValueType::None: Py_RETURN_NONE;
        case ValueType::Bool: return PyBool_FromLong(result.integer != 0);
        case ValueType::Int32:
        case ValueType::Uint32:
        case ValueType::Int64: return PyLong_FromLongLong(result.integer);
        case ValueType::Float: return PyFloat_FromDouble(result.real);
        case ValueType::Text: {
            const std::string_view text = result.text.c_str();  // a text ends at its first zero byte
            // Bytes that are not valid UTF-8 become replacement characters instead of raising an
            // exception.
            return PyUnicode_DecodeUTF8(text.data(), std::ssize(text), "replace");
        }
        case ValueType::Bytes: return toMemoryView(std::move(result.bytes));
        default: return wrap(std::move(result.object));
    }
}

}  // namespace vantrel::python
