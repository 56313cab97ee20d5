// Compiles one entry function of a parsed program for one target: lowering, optimisation,
// register allocation and bytecode with its constant table.
#pragma once

#include "d3dx9/effect/checked_tree.h"
#include "d3dx9/effect/diagnostics.h"
#include "d3dx9/effect/profiles.h"
#include "d3dx9/effect/syntax_tree.h"
#include "d3dx9/effect/types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace glow::effect {

// Register sets of the constant table.
enum RegisterSet { RegisterSetBool = 0, RegisterSetInt4 = 1, RegisterSetFloat4 = 2, RegisterSetSampler = 3 };

// Where one global lives in a compiled shader.
struct ConstantBinding {
    std::string name;
    int global;  // index into Program::globals
    const Type* type;
    RegisterSet set;
    int registerIndex;
    int registerCount;
    bool columnMajor;
};

struct CompiledShader {
    const Profile* profile = nullptr;
    std::shared_ptr<TypeTable> types;  // keeps the constants' types alive for a lone shader
    std::vector<uint32_t> tokens;
    std::vector<ConstantBinding> constants;
    int arithmeticSlots = 0;
    int textureSlots = 0;
    int temps = 0;
};

// Compiler switches that reach code generation (D3DXSHADER_* values).
enum CompileFlag : unsigned {
    FlagPackRowMajor = 1u << 3,
    FlagPackColumnMajor = 1u << 4,
};

// Compiles entry for profile from a checked program. uniformArgs are the arguments a "compile"
// statement gives to the entry's uniform parameters, in order. Errors go to diags; returns
// false on failure.
bool compileShader(const Program& program, CheckedTree& checked, TypeTable& types, const Function& entry,
                   const std::vector<const Expr*>& uniformArgs, const Profile& profile, unsigned flags,
                   SourceLocation where, Diagnostics& diags, CompiledShader& out);

}  // namespace glow::effect
