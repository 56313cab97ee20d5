// The lowering's register IO: where uniforms, samplers and integer constants are bound, and
// the entry's inputs and outputs as the target declares them.
#include "d3dx9/effect/lowering.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <string>

namespace glow::effect {

namespace {
constexpr int kMaxUsageIndex = 15;  // the four bits a dcl gives the semantic index
constexpr int kVs3Outputs = 12;     // o0-o11
}  // namespace

// Trailing digits become the index and the rest becomes an upper-cased base, so callers compare
// against upper-case names only. "TEXCOORD3" gives TEXCOORD and 3, "Normal" gives NORMAL and 0,
// and "sv_target1" ends up as COLOR and 1.
void splitSemantic(const std::string& semantic, std::string& base, int& index)
{
    // Scanning back from the end leaves digits inside the name in the base. The unsigned char
    // casts matter because the cctype functions are undefined for negative char values.
    size_t end = semantic.size();
    while (end > 0 && std::isdigit(static_cast<unsigned char>(semantic[end - 1]))) --end;
    base.clear();
    for (size_t i = 0; i < end; ++i) base += static_cast<char>(std::toupper(static_cast<unsigned char>(semantic[i])));
    // Digits past what any index can be saturate, so a long run of them never wraps into range.
    constexpr int kBeyondAnyIndex = 1000;
    index = 0;
    // The clamp runs after every digit, so the largest intermediate value is 1000 * 10 + 9 and the
    // int cannot overflow. "99999" steps through 9, 99, 999, 1000, 1000.
    for (size_t i = end; i < semantic.size(); ++i) index = std::min(index * 10 + (semantic[i] - '0'), kBeyondAnyIndex);
    if (base == "SV_POSITION") base = "POSITION";
    if (base == "SV_TARGET") base = "COLOR";
    if (base == "SV_DEPTH") base = "DEPTH";
}

// The binding given for the stage being compiled wins over the general one. The result is empty
// when neither is set, and it refers into g, so it must not outlive the declaration.
const std::string& Lowering::binding(const VarDecl& g) const
{
    const std::string& own = profile_.pixel ? g.pixelRegister : g.vertexRegister;
    return own.empty() ? g.registerBinding : own;
}

// A modifier on the variable beats the compile flag, and row_major is tested first, so it wins if
// both bits are set. With neither modifier the packing is by column unless FlagPackRowMajor is
// set.
bool Lowering::columnMajor(unsigned modifiers) const
{
    if (modifiers & ModRowMajor) return false;
    if (modifiers & ModColumnMajor) return true;
    return !(flags_ & FlagPackRowMajor);
}

// Flattens a type into one Value per scalar, vector or matrix row, in declaration order, with
// registers counted up from base. collectOutputs and inputObject slice and build leaves in this
// same order, so a change here has to be matched there.
std::vector<Value> Lowering::leavesOf(const Type* t, int file, int base, bool colMajor)
{
    std::vector<Value> leaves;
    int reg = base;
    std::function<void(const Type*)> walk = [&](const Type* x) {
        if (x->kind == Type::Kind::Scalar || x->kind == Type::Kind::Vector) {
            Value v;
            v.count = x->columns;
            for (int i = 0; i < v.count; ++i) v.c[i] = Component{file, reg, i, false, 0};
            leaves.push_back(v);
            // Even a lone float uses up a whole register: a struct of float then float3 at base 4
            // reads register 4 channel x, then register 5 channels xyz.
            ++reg;
        } else if (x->kind == Type::Kind::Matrix) {
            for (int r = 0; r < x->rows; ++r) {
                Value v;
                v.count = x->columns;
                // A leaf is a logical row whatever the storage. Stored by column, row r is channel
                // r of successive registers: for a matrix of 4 rows and 3 columns at base 0, row 1
                // reads 0.y, 1.y, 2.y. Stored by row it reads 1.xyz.
                for (int c = 0; c < x->columns; ++c)
                    v.c[c] = colMajor ? Component{file, reg + c, r, false, 0} : Component{file, reg + r, c, false, 0};
                leaves.push_back(v);
            }
            // The matrix of 4 rows and 3 columns advances by 3 registers when stored by column and
            // by 4 when stored by row.
            reg += colMajor ? x->columns : x->rows;
        } else if (x->kind == Type::Kind::Array) {
            for (int e = 0; e < x->elements; ++e) walk(x->element);
        } else if (x->kind == Type::Kind::Struct) {
            for (const StructMember& m : x->members) walk(m.type);
        }
    };
    walk(t);
    return leaves;
}

int Lowering::allocateConstants(int global, const Type* type, SourceLocation where)
{
    // Later uses of the same global return the first base, so it gets one register range and one
    // entry in constants.
    auto found = uniformBase_.find(global);
    if (found != uniformBase_.end()) return found->second;
    const VarDecl& g = program_.globals[static_cast<size_t>(global)];
    bool colMajor = columnMajor(g.modifiers);
    // The packing decides the size, since a matrix takes one register per column or one per row.
    int count = type->registerCount(colMajor);
    int base = -1;
    // Matches bindings such as "c12", in either case. The length test makes sure something follows
    // the letter, and atoi stops at the first character that is not a digit. A binding with
    // another letter goes to the search below.
    if (binding(g).size() >= 2 && std::tolower(static_cast<unsigned char>(binding(g)[0])) == 'c') {
        base = std::atoi(binding(g).c_str() + 1);
    } else {
        // First fit: takes the lowest start with count free registers in a row. With 0-3 and 5
        // taken, a request for two skips 4, because 5 is in use, and lands on 6.
        for (int start = 0; start + count <= static_cast<int>(constUsed_.size()); ++start) {
            bool free = true;
            for (int k = 0; k < count && free; ++k) free = !constUsed_[static_cast<size_t>(start + k)];
            if (free) {
                base = start;
                break;
            }
        }
        for (int k = 0; k < count; ++k) constUsed_[static_cast<size_t>(base + k)] = true;
    }
    // Applies to pinned and searched bases alike. Four registers at c30 against a limit of 32 give
    // 34, and the message names c33, the last one needed. The base is still recorded, so lowering
    // goes on and the same global is not reported twice.
    if (base + count > profile_.floatConstants) {
        diags_.error(where, 4550, "maximum " + std::string(profile_.name) + " constant register index (" +
                                      std::to_string(profile_.floatConstants) + ") exceeded by '" + g.name +
                                      "' (needs c" + std::to_string(base + count - 1) + ")");
    }
    uniformBase_[global] = base;
    constants.push_back({g.name, global, type, RegisterSetFloat4, base, count, colMajor});
    return base;
}

// -1 when all sixteen are taken.
int Lowering::allocateIntConstant(int global)
{
    auto found = intRegister_.find(global);
    if (found != intRegister_.end()) return found->second;
    const VarDecl& g = program_.globals[static_cast<size_t>(global)];
    int index = -1;
    if (binding(g).size() >= 2 && std::tolower(static_cast<unsigned char>(binding(g)[0])) == 'i') {
        index = std::atoi(binding(g).c_str() + 1);
    } else {
        // The index < 0 test in the loop condition ends the search at the first free register.
        for (int r = 0; r < 16 && index < 0; ++r)
            if (!intUsed_[static_cast<size_t>(r)]) index = r;
    }
    // Also catches a pinned register outside i0-i15. Nothing is recorded and no error is raised
    // here, so the caller has to handle the -1.
    if (index < 0 || index >= 16) return -1;
    // Pinned registers are marked as well, so later searches step over them.
    intUsed_[static_cast<size_t>(index)] = true;
    intRegister_[global] = index;
    constants.push_back({g.name, global, g.type, RegisterSetInt4, index, 1, false});
    return index;
}

// Gives a sampler global its register on first use and the same one afterwards. Each new one is
// entered in samplers with its texture type and in constants as a single register.
int Lowering::allocateSampler(int global, SourceLocation where)
{
    auto found = samplerIndex_.find(global);
    if (found != samplerIndex_.end()) return found->second;
    const VarDecl& g = program_.globals[static_cast<size_t>(global)];
    int index = -1;
    if (binding(g).size() >= 2 && std::tolower(static_cast<unsigned char>(binding(g)[0])) == 's') {
        index = std::atoi(binding(g).c_str() + 1);
    } else {
        for (int s = 0; s < 16; ++s)
            if (!samplerUsed_[static_cast<size_t>(s)]) {
                index = s;
                break;
            }
    }
    // A search that found nothing leaves -1, which is reported as s16, the first register past the
    // sixteen searched. A free register can still be refused here if the profile has fewer
    // samplers.
    if (index < 0 || index >= profile_.samplers) {
        diags_.error(where, 4552, "sampler '" + g.name + "' needs sampler register s" + std::to_string(index < 0 ? 16 : index) +
                                      "; the target (" + profile_.name + ") has " + std::to_string(profile_.samplers));
        // With the error already reported, register 0 keeps the array access below in range and
        // gives the caller a usable index.
        index = 0;
    }
    samplerUsed_[static_cast<size_t>(index)] = true;
    samplerIndex_[global] = index;
    // These are Direct3D 9's sampler texture types: 2 for 2D, 3 for cube, 4 for volume. Sampler
    // kinds other than cube and 3D are treated as 2D.
    int textureType = g.type->object == ObjectKind::SamplerCube ? 3 : g.type->object == ObjectKind::Sampler3D ? 4 : 2;
    samplers.push_back({index, textureType});
    constants.push_back({g.name, global, g.type, RegisterSetSampler, index, 1, false});
    return index;
}

// An object-typed global is passed on by its index and takes no register here. Other globals get
// their constant registers at this point, on first use.
Object Lowering::uniformObject(int global, SourceLocation where)
{
    const VarDecl& g = program_.globals[static_cast<size_t>(global)];
    if (g.type->kind == Type::Kind::Object) {
        Object o;
        o.type = g.type;
        o.global = global;
        return o;
    }
    int base = allocateConstants(global, g.type, where);
    // columnMajor must give the same answer here as in allocateConstants, or the leaves would read
    // other channels than the constant table describes.
    return makeObject(g.type, leavesOf(g.type, RegConst, base, columnMajor(g.modifiers)));
}

// Returns a Value that reads the input with this semantic, declaring its register on first
// request. Refused semantics yield zeros of the requested width, so lowering can continue and
// report further errors.
Value Lowering::inputRegister(const std::string& semantic, int components, SourceLocation where)
{
    std::string base;
    int idx;
    splitSemantic(semantic, base, idx);
    // The numbers are Direct3D 9's D3DDECLUSAGE values, which go into the register declarations
    // unchanged.
    static const std::map<std::string, int> usages = {
        {"POSITION", 0}, {"BLENDWEIGHT", 1}, {"BLENDINDICES", 2}, {"NORMAL", 3}, {"PSIZE", 4}, {"TEXCOORD", 5},
        {"TANGENT", 6}, {"BINORMAL", 7}, {"TESSFACTOR", 8}, {"POSITIONT", 9}, {"COLOR", 10}, {"FOG", 11},
        {"DEPTH", 12}, {"SAMPLE", 13}};
    Value v;
    v.count = components;
    auto fill = [&](int file, int reg) {
        for (int i = 0; i < components; ++i) v.c[i] = Component{file, reg, i, false, 0};
    };
    if (profile_.pixel && (base == "VPOS" || base == "VFACE")) {
        if (!profile_.sm3) {
            diags_.error(where, 4509, "invalid input semantic '" + semantic + "': " + base + " needs ps_3_0");
            return Value::splat(0, components);
        }
        int misc = base == "VPOS" ? 0 : 1;
        bool declared = false;
        // A shader may read these several times, but the register is declared once.
        for (const RegisterDecl& d : inputs) declared = declared || (d.file == RegMisc && d.index == misc);
        // VPOS is declared with mask 3, its x and y; VFACE with the full mask.
        if (!declared) inputs.push_back({RegMisc, misc, 0, 0, misc == 0 ? 3u : 0xFu});
        fill(RegMisc, misc);
        return v;
    }
    if (profile_.pixel && base == "POSITION") {
        // A vertex shader's output struct shared as the pixel shader's input carries the
        // position, which pixel shaders have no input for: refused only if read.
        for (int i = 0; i < components; ++i) v.c[i] = Component{RegNoInput, 0, i, false, 0};
        return v;
    }
    auto usage = usages.find(base);
    if (usage == usages.end()) {
        diags_.error(where, 4502, "invalid input semantic '" + semantic + "'");
        return Value::splat(0, components);
    }
    // Keyed by usage and index rather than by text, so "color" and "COLOR0" share an entry.
    auto key = std::make_pair(usage->second, idx);
    auto cached = inputCache_.find(key);
    if (cached != inputCache_.end()) {
        Value c = cached->second;
        // A narrower request reuses the first components of the cached value. A wider one falls
        // through to the loop that widens the declaration.
        if (components <= c.count) {
            c.count = components;
            return c;
        }
    }
    int file = RegInput, reg;
    // One bit per component: three components give 7, that is xyz.
    unsigned mask = (1u << components) - 1;
    // In ps_2_0 the semantic index is the register number: TEXCOORD3 is t3 and COLOR1 is v1. The
    // other targets assign numbers as inputs are declared.
    if (profile_.pixel && !profile_.sm3) {
        if (base == "TEXCOORD" && idx < 8) file = RegAddrOrTexture, reg = idx;
        else if (base == "COLOR" && idx < 2) reg = idx;
        else {
            diags_.error(where, 4502, "invalid ps_2_0 input semantic '" + semantic + "'");
            return Value::splat(0, components);
        }
    } else {
        if (idx > kMaxUsageIndex) {
            diags_.error(where, 4502, "invalid input semantic '" + semantic + "': the index is above " + std::to_string(kMaxUsageIndex));
            return Value::splat(0, components);
        }
        reg = static_cast<int>(inputs.size());
        int limit = profile_.pixel ? 10 : 16;
        if (reg >= limit) {
            diags_.error(where, 4502, "too many input registers (" + std::to_string(reg + 1) + "); the target allows " + std::to_string(limit));
            return Value::splat(0, components);
        }
    }
    // Reached again when a wider read follows a narrower one: the earlier register is kept and its
    // mask grows, for example from 3 to 0xF. VPOS and VFACE entries carry usage 0 and index 0,
    // like POSITION0, but cannot match because a pixel shader's POSITION has returned above.
    for (RegisterDecl& d : inputs)
        if (d.usage == usage->second && d.usageIndex == idx) {
            d.mask |= mask;
            reg = d.index;
            file = d.file;
            fill(file, reg);
            inputCache_[key] = v;
            return v;
        }
    // Pixel inputs are declared with just the components read, vertex inputs with all four.
    inputs.push_back({file, reg, usage->second, idx, profile_.pixel ? mask : 0xFu});
    fill(file, reg);
    inputCache_[key] = v;
    return v;
}

// Recurses through structs and arrays down to inputRegister and joins the leaves in declaration
// order. The first part that fails is returned at once.
Object Lowering::inputObject(const Type* t, const std::string& semantic, SourceLocation where)
{
    if (t->kind == Type::Kind::Struct) {
        std::vector<Value> leaves;
        for (const StructMember& m : t->members) {
            // A member's own semantic replaces the enclosing one; a member without one inherits
            // it.
            Object o = inputObject(m.type, m.semantic.empty() ? semantic : m.semantic, where);
            if (!o.ok()) return o;
            leaves.insert(leaves.end(), o.leaves.begin(), o.leaves.end());
        }
        return makeObject(t, leaves);
    }
    if (semantic.empty()) return fail(where, 4502, "input parameter is missing a semantic");
    if (t->kind == Type::Kind::Array) {
        // Elements take consecutive semantic indices, as matrix rows do.
        std::string base;
        int idx;
        splitSemantic(semantic, base, idx);
        std::vector<Value> leaves;
        // An element takes as many indices as it has leaves. An array of two float4x4 at TEXCOORD1
        // uses indices 1-4 for the first matrix and 5-8 for the second.
        int per = leafCount(t->element);
        for (int e = 0; e < t->elements; ++e) {
            Object o = inputObject(t->element, base + std::to_string(idx + e * per), where);
            if (!o.ok()) return o;
            leaves.insert(leaves.end(), o.leaves.begin(), o.leaves.end());
        }
        return makeObject(t, leaves);
    }
    if (t->kind == Type::Kind::Matrix) {
        // A matrix input takes one register per row, with consecutive semantic indices.
        std::string base;
        int idx;
        splitSemantic(semantic, base, idx);
        std::vector<Value> rows;
        for (int r = 0; r < t->rows; ++r) rows.push_back(inputRegister(base + std::to_string(idx + r), t->columns, where));
        return makeObject(t, rows);
    }
    if (!t->isNumeric()) return fail(where, 4502, "input parameter of type '" + t->spelling() + "' is not supported");
    return makeObject(t, {inputRegister(semantic, t->columns, where)});
}

// The counterpart of inputObject: breaks the entry's result into single-register pieces and queues
// them in pendingOutputs_. No instruction is emitted until writeOutputs. An error drops the piece
// concerned, and its siblings are still collected.
void Lowering::collectOutputs(const Object& value, const std::string& semantic, SourceLocation where)
{
    const Type* t = value.type;
    if (!t) return;
    if (t->kind == Type::Kind::Struct) {
        size_t offset = 0;
        for (const StructMember& m : t->members) {
            // Members own consecutive runs of leaves, so offset must advance by exactly leafCount
            // for each member or the later ones would take their neighbours' values.
            size_t n = static_cast<size_t>(leafCount(m.type));
            Object part = makeObject(m.type, std::vector<Value>(value.leaves.begin() + static_cast<long>(offset),
                                                                value.leaves.begin() + static_cast<long>(offset + n)));
            collectOutputs(part, m.semantic.empty() ? semantic : m.semantic, where);
            offset += n;
        }
        return;
    }
    // Tested after the struct case, because a struct needs no semantic when its members carry
    // their own.
    if (semantic.empty()) {
        diags_.error(where, 4503, "output is missing a semantic");
        return;
    }
    if (t->kind == Type::Kind::Array) {
        std::string base;
        int idx;
        splitSemantic(semantic, base, idx);
        size_t per = static_cast<size_t>(leafCount(t->element));
        for (int e = 0; e < t->elements; ++e) {
            size_t at = static_cast<size_t>(e) * per;
            Object part = makeObject(t->element, std::vector<Value>(value.leaves.begin() + static_cast<long>(at),
                                                                    value.leaves.begin() + static_cast<long>(at + per)));
            collectOutputs(part, base + std::to_string(idx + e * static_cast<int>(per)), where);
        }
        return;
    }
    if (t->kind == Type::Kind::Matrix) {
        std::string base;
        int idx;
        splitSemantic(semantic, base, idx);
        for (int r = 0; r < t->rows; ++r)
            pendingOutputs_.push_back({base + std::to_string(idx + r), value.leaves[static_cast<size_t>(r)], where});
        return;
    }
    if (!t->isNumeric() || value.leaves.empty()) {
        diags_.error(where, 4503, "output of type '" + t->spelling() + "' is not supported");
        return;
    }
    pendingOutputs_.push_back({semantic, value.leaves[0], where});
}

// Emits one move per queued output, in queue order, then checks for the outputs the target
// requires. collectOutputs must have run first.
void Lowering::writeOutputs()
{
    bool wrotePosition = false, wroteColor = false;
    int nextOutput = 0;
    for (const PendingOutput& o : pendingOutputs_) {
        ir_.where = o.where;
        std::string base;
        int idx;
        splitSemantic(o.semantic, base, idx);
        // A file of -1 means no branch has accepted the semantic. The register starts as the
        // semantic index, which is already right for colour and texture coordinate outputs with
        // fixed registers.
        int file = -1, reg = idx;
        unsigned mask = (1u << o.value.count) - 1;
        Value v = o.value;
        if (profile_.pixel) {
            if (base == "COLOR" && idx < 4) {
                file = RegColorOut;
                // Colour outputs are written whole.
                while (v.count < 4) v = ir_.concat(v, Value::splat(v.count == 3 ? 1.0f : 0.0f, 1));
                // The value has been padded by now: a float2 became (x, y, 0, 1) and a float (x,
                // 0, 0, 1). The mask, computed from the original width, has to grow with it.
                mask = 0xF;
                if (idx == 0) wroteColor = true;
            } else if (base == "DEPTH") {
                file = RegDepthOut, reg = 0, mask = 1;
                v = ir_.component(v, 0);
            }
        } else if (profile_.sm3) {
            static const std::map<std::string, int> usages = {
                {"POSITION", 0}, {"NORMAL", 3}, {"PSIZE", 4}, {"TEXCOORD", 5}, {"TANGENT", 6}, {"BINORMAL", 7},
                {"COLOR", 10}, {"FOG", 11}, {"DEPTH", 12}};
            auto u = usages.find(base);
            // A semantic not in the table skips both limit checks and reaches the general error
            // below.
            if (u != usages.end() && idx > kMaxUsageIndex) {
                diags_.error(o.where, 4503, "invalid output semantic '" + o.semantic + "': the index is above " +
                                                std::to_string(kMaxUsageIndex));
                continue;
            }
            if (u != usages.end() && nextOutput == kVs3Outputs) {
                diags_.error(o.where, 4503, "too many output registers (" + std::to_string(nextOutput + 1) + "); the target allows " +
                                                std::to_string(kVs3Outputs));
                continue;
            }
            if (u != usages.end()) {
                file = RegTexCrdOut;
                // vs_3_0 outputs are numbered in the order they are written, and the declaration
                // ties each number to its semantic. The o registers share their register type with
                // the older texture coordinate outputs.
                reg = nextOutput++;
                outputs.push_back({file, reg, u->second, idx, mask});
                if (base == "POSITION") wrotePosition = true;
            }
        } else if (base == "POSITION") {
            // Before vs_3_0, position, fog and point size are registers 0, 1 and 2 of one file.
            // The last two are scalars, so their values are cut to one component.
            file = RegRastOut, reg = 0, wrotePosition = true;
        } else if (base == "FOG") {
            file = RegRastOut, reg = 1, mask = 1;
            v = ir_.component(v, 0);
        } else if (base == "PSIZE") {
            file = RegRastOut, reg = 2, mask = 1;
            v = ir_.component(v, 0);
        } else if (base == "COLOR" && idx < 2) {
            file = RegAttrOut;
        } else if (base == "TEXCOORD" && idx < 8) {
            file = RegTexCrdOut;
        }
        // Collects every semantic the branches above did not take, such as TEXCOORD8 in a vs_2_0
        // shader.
        if (file < 0) {
            diags_.error(o.where, 4503, "invalid output semantic '" + o.semantic + "' for " + profile_.name);
            continue;
        }
        ir_.emitTo(file, reg, mask, OpMov, {ir_.operand(v, mask)});
    }
    // No single output is to blame here, so the error takes the location left in ir_.where, that
    // of the last queued output if there was one.
    if (!profile_.pixel && !wrotePosition)
        diags_.error(ir_.where, 4502, "vertex shader must minimally write all four components of POSITION");
    // ps_3_0 is exempt, so a shader for that target may write depth alone.
    if (profile_.pixel && !wroteColor && !profile_.sm3)
        diags_.error(ir_.where, 4503, "pixel shader must write COLOR0");
}

}  // namespace glow::effect
