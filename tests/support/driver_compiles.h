#pragma once
// How many pieces of machine code the GL driver has begun to compile in this process: Mesa's
// software rasteriser builds each one (a vertex fetch, a fragment shader, a triangle setup for a
// state it meets) as a module through LLVM's C API, which the test programs interpose. 0 on a
// driver that compiles some other way.

namespace dh::test {

long driver_compiles();

}  // namespace dh::test
