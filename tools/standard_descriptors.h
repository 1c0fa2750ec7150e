// Descriptors 0, 1 and 2 as the tool finds them at start.
#ifndef ORNA_TOOL_STANDARD_DESCRIPTORS_H
#define ORNA_TOOL_STANDARD_DESCRIPTORS_H

namespace orna::tool {

// Opens /dev/null, for reading only, on each of the three that is closed, so
// that no file the tool or the library opens later lands there: our lines
// would go into it. A closed standard output stays one that refuses writes
// (EBADF), and a write to it is reported as the failure it is.
// Call first, before anything opens a file.
void fillClosedStandardDescriptors();

}  // namespace orna::tool

#endif
