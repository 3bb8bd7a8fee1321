#pragma once
// How many pieces of machine code the GL driver has begun to compile in this process: Mesa's
// software rasteriser builds each one (a vertex stage with its vertex fetch, a fragment shader, a
// triangle setup for a state it meets) as a module through LLVM's C API, which the test programs
// interpose. 0 on a driver that compiles some other way.

namespace dh::test {

/// Every module so far, or only those whose name starts with `kind` (the driver names them by
/// kind: "draw_llvm_vs_variant" the vertex stage, "fs" the fragment shaders, "setup_variant").
long driver_compiles(const char* kind = nullptr);

/// The prefix of the vertex stage's modules.
inline constexpr const char* kVertexStage = "draw_llvm_vs_variant";

}  // namespace dh::test
