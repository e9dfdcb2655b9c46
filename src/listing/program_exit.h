// How every program of Kestrune ends.
#pragma once

namespace kestrune {

/// Ends the program with `status`, its standard streams flushed. A thread that reading
/// ahead left waiting for a file system that does not answer ends by itself when its call
/// returns; the program does not wait for it, and while there is one the program ends
/// without the destructors of its static objects, which the thread might still reach.
/// Call it from main once the program's own objects are gone.
[[noreturn]] void ExitProgram(int status);

}  // namespace kestrune
