// What a read tree takes in the build that runs this program: the pool's chunks (where every value, text,
// element block and name index lives), counted through the pool's chunk hooks, so that the 32-bit build's
// figures stand beside the Linux build's.
#pragma once

#include <string>
#include <utility>
#include <vector>

// Installs the counting hooks; must run before the program makes its first pool block.
void CountTreeMemory();

// For each corpus (short name, bytes): the chunk bytes per JSON value of the tree that jx_parsobj's reader
// makes (containers included, object keys not, as in the Linux benchmark's memory/), and the most memory one
// first jx_parsobj holds per byte of its text: the kept copy of the text plus the chunks at their highest while
// the tree is read and the outer object's name index built. Transient heap blocks of the reader (its stack of
// pending elements, a string being decoded) are not counted. Lines "memory NAME VALUE".
void PrintTreeMemory(const std::vector<std::pair<std::string, std::string>>& corpora);
