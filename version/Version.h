#pragma once

namespace kalvo {

// This build's version, the same in every program: the project's version and, unless the
// commit is that version's release tag, its git description ("1.0+g65f9d23", "1.0+3.g65f9d23",
// ".dirty" after either when the tree had changes). Printed by --version as "NAME VERSION".
extern const char* const programVersion;

}
