// SPDX-License-Identifier: MIT
#include "app/code_location.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <unistd.h>

#include <QFileInfo>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace userdesk::app {

using namespace data;

namespace {

// Finds the module and offset of a code address, and the plain class name of an error object, for
// the fatal error text. locateCode() asks the dynamic linker and falls back to the program's own
// name. errorClassName() rethrows the error to learn its type, then demangles it and strips the
// namespaces.
Text fileName(const char* path) {
  const Text text(path);
  return text.mid(text.lastIndexOf('/') + 1);
}

Text programFileName() {
  char path[4096];
  // readlink() adds no terminator, so one byte is kept free for it.
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "userdesk";
  path[length] = '\0';
  return fileName(path);
}

// "userdesk::data::EAbort" -> "EAbort"; template arguments keep their own qualifiers.
Text withoutNamespaces(const Text& name) {
  // Only a "::" outside angle brackets moves the start: "a::List<b::Item>" gives "List<b::Item>".
  int depth = 0;
  qsizetype start = 0;
  for (qsizetype i = 0; i + 1 < name.size(); ++i) {
    if (name[i] == '<') ++depth;
    if (name[i] == '>') --depth;
    if (depth == 0 && name[i] == ':' && name[i + 1] == ':') start = i + 2;
  }
  return name.mid(start);
}

Text demangled(const std::type_info* type) {
  if (!type) return "Exception";
  int status = 0;
  // The demangler allocates its result with malloc, hence free as the deleter.
  const std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), &std::free);
  return withoutNamespaces(Text(status == 0 && name ? name.get() : type->name()));
}

}  // namespace

CodeLocation locateCode(const void* address) {
  Dl_info info{};
  if (address && dladdr(address, &info) != 0 && info.dli_fname && info.dli_fbase) {
    const auto offset = reinterpret_cast<std::uintptr_t>(address) -
                        reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    return {fileName(info.dli_fname), static_cast<std::uint32_t>(offset)};
  }
  // Keeps the low 32 bits of the address; null gives offset 0.
  return {programFileName(), static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address))};
}

Text errorClassName(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return demangled(&typeid(e));  // the dynamic type
  } catch (...) {
    // Covers thrown objects such as an int; the runtime knows the current type only inside a
    // handler.
    return demangled(abi::__cxa_current_exception_type());
  }
}

}  // namespace userdesk::app
