// The toolkit layer: every call into Tcl goes through here.
//
// - tk::Obj owns one reference to a Tcl_Obj.
// - tk::call() evaluates one command given as a list of words
//   (Tcl_EvalObjv); data never becomes part of a script.
// - tk::evalConstant() is only for scripts that are literals in our source.
// - tk::defineCommand() registers a C++ procedure as a Tcl command; any
//   exception it throws becomes TCL_ERROR with the exception's message.
// - A Tcl error surfaces in C++ as tk::TclError.
#pragma once

#include <tcl.h>

#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tk {

class Obj {
public:
    Obj() = default;
    // Takes a new reference on an existing object (borrowed or fresh).
    explicit Obj(Tcl_Obj *obj) : obj_(obj) { if (obj_) Tcl_IncrRefCount(obj_); }
    Obj(std::string_view utf8);          // real UTF-8, NUL and non-BMP safe
    Obj(const char *utf8) : Obj(std::string_view(utf8)) {}
    Obj(const std::string &utf8) : Obj(std::string_view(utf8)) {}
    Obj(int value);
    Obj(long value);
    Obj(long long value);
    Obj(double value);
    static Obj boolean(bool value);
    static Obj list(const std::vector<Obj> &items);

    Obj(const Obj &other) : Obj(other.obj_) {}
    Obj(Obj &&other) noexcept : obj_(other.obj_) { other.obj_ = nullptr; }
    Obj &operator=(Obj other) noexcept { std::swap(obj_, other.obj_); return *this; }
    ~Obj() { if (obj_) Tcl_DecrRefCount(obj_); }

    Tcl_Obj *get() const { return obj_; }
    bool empty() const;                  // null or empty string

    std::string str() const;             // as real UTF-8
    long long toInt() const;             // throws TclError
    double toDouble() const;
    bool toBool() const;
    std::vector<Obj> elements() const;   // list elements; throws TclError

private:
    Tcl_Obj *obj_ = nullptr;
};

class TclError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The one interpreter of this process (tests may replace it).
Tcl_Interp *interp();
void setInterp(Tcl_Interp *interp);

// Evaluates one command made of words; returns its result.
Obj call(std::initializer_list<Obj> words);
Obj call(const std::vector<Obj> &words);
// Like call(), but returns the Tcl completion code instead of throwing on
// TCL_BREAK / TCL_CONTINUE / TCL_RETURN; errors still throw.
int callCode(const std::vector<Obj> &words, Obj *result = nullptr);

// Evaluates a script that is a literal in our own source.
Obj evalConstant(const char *script);

using Procedure = std::function<Obj(const std::vector<Obj> &args)>;
// Registers `name`; the procedure receives the words after the name.
void defineCommand(const char *name, Procedure procedure);

// A command's result that makes Tk stop processing the event further.
Obj breakResult();

// Conversions between real UTF-8 and Tcl's internal form.
std::string toUtf8(const char *tclString, int length);

// Writes one line "scrivlet: <message>" to stderr.
void reportError(std::string_view message);

}  // namespace tk

namespace tk {

// Commands that a source file defines at static-initialisation time with
//   static const tk::CommandRegistration reg("bolder", bolder);
// and that defineRegisteredCommands() creates in the current interpreter.
struct CommandRegistration {
    CommandRegistration(const char *name, Procedure procedure);
};
void defineRegisteredCommands();

}  // namespace tk
