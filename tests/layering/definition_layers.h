#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kelm::test {

// A member function defined in a layered folder other than the one that declares its class: a
// class has its bodies in its own library, so that a reader of its header knows where every
// operation of it lives, and no lower folder's class gains operations in a higher one.
struct ForeignDefinition {
    std::string file; // the defining file, relative to the root
    int line = 0;
    std::string member;     // Class::member as written
    std::string declaredIn; // the folder that declares the class
};

// Every member defined out of its class in the sources under root's layered folders (those of
// the include check) whose class is declared, with a body, only in other layered folders. Comments
// and literals are not read; a qualified name counts as a definition where its parameter list is
// followed by a body, a constructor's initialiser list, or "= default" / "= delete".
std::vector<ForeignDefinition> foreignDefinitions(const std::filesystem::path& root);

} // namespace kelm::test
