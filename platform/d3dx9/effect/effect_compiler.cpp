// The effect front end: preprocess, parse, then turn globals into parameters, passes into
// state lists and every "compile" into a shader.
#include "d3dx9/effect/effect_compiler.h"

#include "d3dx9/effect/checker.h"
#include "d3dx9/effect/effect_states.h"
#include "d3dx9/effect/fixed_function_values.h"
#include "d3dx9/effect/lowering.h"
#include "d3dx9/effect/parser.h"
#include "d3dx9/effect/profiles.h"

#include <cmath>
#include <cstring>
#include <map>
#include <set>

namespace glow::effect {

namespace {

// Copies the bit pattern, not the number, so a float travels in a DWORD state: 1.0f becomes
// 0x3F800000.
uint32_t floatBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Missing channels become 0, a missing alpha becomes 1, so (1, 0.5, 0) gives 0xFFFF8000: 0.5 * 255
// is 127.5, which rounds up to 128.
uint32_t colorFrom(const std::vector<float>& v)
{
    auto channel = [&](size_t i, float fallback) {
        float f = i < v.size() ? v[i] : fallback;
        // The clamp keeps a channel within its eight bits, as a larger one would spill into its
        // neighbour. A NaN comes out as 0, since fmax returns its other argument.
        f = std::fmin(1.0f, std::fmax(0.0f, f));
        return static_cast<uint32_t>(std::lround(f * 255.0f));
    };
    // float4(r, g, b, a) → D3DCOLOR 0xAARRGGBB
    return (channel(3, 1.0f) << 24) | (channel(0, 0) << 16) | (channel(1, 0) << 8) | channel(2, 0);
}

// Fills one EffectDescription from a checked program. Parameter i of the output stands for global
// i of the program, and the methods rely on that to go from one to the other by index. It holds
// references to what it is given, so those objects must outlive it.
class EffectBuilder {
public:
    // Members are initialised in the order they are declared, so constants_ exists before fixed_
    // is handed it. The folding Lowering needs a profile, and vs_3_0 serves whatever targets the
    // effect itself names.
    EffectBuilder(const Program& program, CheckedTree& checked, TypeTable& types, unsigned flags, Diagnostics& diags,
                  EffectDescription& out)
        : program_(program), checked_(checked), types_(types), flags_(flags), diags_(diags), out_(out),
          constants_(program, checked, types, *findProfile("vs_3_0"), flags, diags),
          fixed_(program, checked, out, constants_, types, !(flags & FlagPackRowMajor), diags) {}

    // Parameters come first because passes and shader objects look them up by index. After that
    // loop the parameter list no longer grows, so references into it stay valid while shaders are
    // compiled.
    void run()
    {
        for (size_t i = 0; i < program_.globals.size(); ++i) parameter(static_cast<int>(i));
        for (const Technique& t : program_.techniques) technique(t);
        // Every shader object is compiled, used by a pass or not: the application may ask
        // the effect for any of them. Those no pass named come after the passes' own.
        for (size_t i = 0; i < program_.globals.size(); ++i) objectShaders(static_cast<int>(i));
    }

private:
    int findParameter(const std::string& name) const { return findGlobal(program_, name); }

    // A string annotation keeps its text and a numeric one its folded numbers. One without a
    // value, or of another object type, is kept with an empty value; a string annotation given
    // something else is reported and left out.
    std::vector<EffectAnnotation> annotations(const std::vector<Annotation>& list)
    {
        std::vector<EffectAnnotation> out;
        for (const Annotation& a : list) {
            EffectAnnotation ea;
            ea.name = a.name;
            ea.type = a.type;
            if (a.value) {
                if (a.type->kind == Type::Kind::Object && a.type->object == ObjectKind::String) {
                    // String literals are the ones whose literal type is an object; a number
                    // literal has no type here or a numeric one, and so is refused.
                    if (a.value->kind != Expr::Kind::Literal || !a.value->literalType ||
                        a.value->literalType->kind != Type::Kind::Object) {
                        diags_.error(a.value->where, 3017, "annotation '" + a.name + "' expects a string");
                        continue;
                    }
                    ea.value.isString = true;
                    ea.value.text = a.value->text;
                } else if (a.type->kind != Type::Kind::Object) {
                    constants_.evaluate(*a.value, a.type, ea.value.numbers);
                }
            }
            out.push_back(std::move(ea));
        }
        return out;
    }

    // Adds one entry per call whatever the initialiser turns out to be, which keeps parameter
    // indices equal to global indices.
    void parameter(int index)
    {
        const VarDecl& g = program_.globals[static_cast<size_t>(index)];
        EffectParameter p;
        p.name = g.name;
        p.semantic = g.semantic;
        p.type = g.type;
        // The declaration's own modifier wins over the flag: column_major stays column-major under
        // FlagPackRowMajor, row_major is row-major without it, and an unmarked global follows the
        // flag.
        p.columnMajor = !(g.modifiers & ModRowMajor) && ((g.modifiers & ModColumnMajor) || !(flags_ & FlagPackRowMajor));
        p.isShared = (g.modifiers & ModShared) != 0;
        p.isStatic = (g.modifiers & ModStatic) != 0;
        p.annotations = annotations(g.annotations);
        bool pixel;
        if (g.init && !shaderObjectType(g.type, pixel)) {  // shader objects: compiled when a pass names them
            if (g.init->kind == Expr::Kind::SamplerState) samplerState(*g.init, p);
            else if (g.type->kind == Type::Kind::Object && g.type->object == ObjectKind::String) {
                if (g.init->kind == Expr::Kind::Literal) p.initialString = g.init->text;
            } else if (g.type->kind != Type::Kind::Object) {
                constants_.evaluate(*g.init, g.type, p.initial);
            }
        }
        out_.parameters.push_back(std::move(p));
    }

    // What the checker resolved the assignment to; null when it refused the state's name.
    const CheckedState* resolved(const StateAssignment& s) const
    {
        const CheckedState* cs = checked_.findState(s);
        return cs && cs->info ? cs : nullptr;
    }

    // A state of one DWORD takes one number (a colour four): a longer value is cut, as an
    // implicit conversion would be, and said.
    void warnTruncation(const CheckedState& cs, const Type* from, const Expr& value)
    {
        // A float4 given to a one-number state warns, since 4 > 1; a float3 given to a colour does
        // not, as nothing is cut.
        const int takes = cs.info->form == ValueForm::Color ? 4 : 1;
        if (from && from->isNumeric() && from->componentCount() > takes)
            diags_.warning(value.where, 3206, "state '" + std::string(cs.info->name) + "': implicit truncation of vector type");
    }

    // The value names written, with the expressions among them folded to numbers.
    bool stateValue(const CheckedState& cs, uint32_t& value)
    {
        const StateInfo& info = *cs.info;
        // Starts from the bits the names gave and ORs in the folded expressions, so flags combine:
        // 1 from a name and a folded 2 make 3.
        value = cs.value;
        for (const Expr* e : cs.folded) {
            std::vector<float> numbers;
            // Only a bare name gets its message here, as that is a misspelt or unsuitable value.
            // The false result tells the caller to leave the state out.
            if (!foldStateValue(constants_, *e, numbers) || numbers.empty()) {
                if (e->kind == Expr::Kind::Name)
                    diags_.error(e->where, 3004, "'" + e->text + "' is not a value of state '" + info.name + "'");
                return false;
            }
            const CheckedExpr* checked = checked_.find(*e);
            warnTruncation(cs, checked ? checked->type : nullptr, *e);
            switch (info.form) {
            case ValueForm::Float: value |= floatBits(numbers[0]); break;
            // Three or more numbers are channels to be packed. Fewer mean that the first one is
            // the packed colour already, so 255 stays 0x000000FF.
            case ValueForm::Color: value |= numbers.size() >= 3 ? colorFrom(numbers) : static_cast<uint32_t>(numbers[0]); break;
            case ValueForm::Bool: value |= numbers[0] != 0.0f; break;
            // Goes through a signed 64-bit integer because converting a negative float straight to
            // unsigned is undefined. This way -1 becomes 0xFFFFFFFF.
            default: value |= static_cast<uint32_t>(static_cast<int64_t>(numbers[0]));
            }
        }
        return true;
    }

    // Handles the block of a sampler global. The texture is kept as a parameter index, the
    // remaining states as number and value pairs; a state that was refused or has no fixed value
    // is skipped.
    void samplerState(const Expr& block, EffectParameter& p)
    {
        for (const StateAssignment& s : block.states) {
            const CheckedState* cs = resolved(s);
            if (!cs) continue;
            if (cs->form == CheckedState::Form::Object) {
                p.samplerTexture = cs->parameter;
                continue;
            }
            uint32_t v;
            if (stateValue(*cs, v)) p.samplerStates.push_back({cs->info->number, v});
        }
    }

    // Returns an index into out_.shaders, or -1 if no shader was made. The compile expression
    // holds the target in its text and the entry point call, with its arguments, in its first
    // operand.
    int shaderFor(const Expr& compile, bool pixel)
    {
        const Expr& call = *compile.operands[0];
        const Profile* profile = findProfile(compile.text);
        if (!profile) {
            diags_.error(compile.where, 3000, "unknown shader target '" + compile.text + "'");
            return -1;
        }
        // The target has to suit the state or object being filled: a ps_2_0 compile is refused
        // where a vertex shader is wanted.
        if (profile->pixel != pixel) {
            diags_.error(compile.where, 3000, std::string("'") + compile.text + "' is not a " +
                                                  (pixel ? "pixel" : "vertex") + " shader target");
            return -1;
        }
        // Keyed by the call's address in the syntax tree and the target, so the same expression
        // met again reuses its shader, while an equal one written elsewhere is compiled
        // separately. The addresses hold because the builder does not change the program.
        auto key = std::make_pair(&call, std::string(compile.text));
        auto cached = compiled_.find(key);
        if (cached != compiled_.end()) return cached->second;
        const Function* entry = nullptr;
        // A function with a body replaces an earlier match, while a bare prototype counts only if
        // nothing was found before it. So a prototype after the definition does not hide it, and
        // among several bodies of one name the last is taken.
        for (const Function& f : program_.functions)
            if (f.name == call.text && (f.body || !entry)) entry = &f;
        if (!entry) {
            diags_.error(call.where, 3501, "'" + call.text + "': entrypoint not found");
            return -1;
        }
        std::vector<const Expr*> args;
        for (const ExprPtr& a : call.operands) args.push_back(a.get());
        CompiledShader shader;
        // The shader is appended only after it compiled, so a failure leaves no gap in the indices
        // already given out.
        if (!compileShader(program_, checked_, types_, *entry, args, *profile, flags_, compile.where, diags_, shader)) return -1;
        out_.shaders.push_back(std::move(shader));
        int index = static_cast<int>(out_.shaders.size()) - 1;
        compiled_[key] = index;
        return index;
    }

    static bool isNullShader(const Expr& e) { return e.kind == Expr::Kind::Null || (e.kind == Expr::Kind::Literal && e.number == 0); }

    // The kind of shader a VertexShader or PixelShader global (or an array of them) holds;
    // false for any other type.
    static bool shaderObjectType(const Type* t, bool& pixel)
    {
        // Peels one array level only, so an array of arrays ends at the object test below and is
        // refused.
        if (t->kind == Type::Kind::Array) t = t->element;
        if (t->kind != Type::Kind::Object) return false;
        // Written for other object types as well, so pixel means something only when the result is
        // true.
        pixel = t->object == ObjectKind::PixelShader;
        return pixel || t->object == ObjectKind::VertexShader;
    }

    // Compiles a shader object's elements the first time it is asked for.
    const std::vector<int>& objectShaders(int index)
    {
        EffectParameter& p = out_.parameters[static_cast<size_t>(index)];
        bool pixel;
        // The index is marked before compiling, so a second request returns the stored list even
        // if the first one failed, and the errors are not reported twice. A parameter of another
        // type returns its list untouched.
        if (!shaderObjectType(p.type, pixel) || !objectsCompiled_.insert(index).second) return p.shaders;
        const VarDecl& g = program_.globals[static_cast<size_t>(index)];
        size_t count = p.type->kind == Type::Kind::Array ? static_cast<size_t>(p.type->elements) : 1;
        std::vector<const Expr*> values;
        // Braces are opened up for arrays alone. An array of two set to a single compile therefore
        // yields one value, which the count check below reports.
        if (g.init && g.init->kind == Expr::Kind::InitList && p.type->kind == Type::Kind::Array)
            for (const ExprPtr& x : g.init->operands) values.push_back(x.get());
        else if (g.init)
            values.push_back(g.init.get());
        if (g.init && values.size() != count) {
            diags_.error(g.init->where, 3017, "'" + g.name + "': initializer does not match type");
            values.clear();
        }
        // Sized even after a mismatch, so an index within the declared bounds still finds an
        // entry. An element without a compiled shader stays -1, which is also what NULL gives.
        p.shaders.assign(count, -1);
        for (size_t i = 0; i < values.size(); ++i) {
            if (values[i]->kind == Expr::Kind::Compile) p.shaders[i] = shaderFor(*values[i], pixel);
            else if (!isNullShader(*values[i]))
                diags_.error(values[i]->where, 3000, "expected 'compile <target> <function>(...)' or NULL");
        }
        return p.shaders;
    }

    // What an expression of a pass is built from: statics are fixed to their initialisers.
    ExpressionSource expressionSource(std::string state) const
    {
        // The callback captures this builder, so the source must not be used after the builder is
        // gone. For a global that is not static it returns an empty span, which sets it apart from
        // one with fixed values.
        return {checked_, [this](int global) { return out_.fixedValues(global); }, std::move(state)};
    }

    // The global a shader state names: a VertexShader or PixelShader object of the right kind.
    int shaderObject(const Expr& e, bool pixel)
    {
        // Returns the parameter's index, or -1 once the error is reported.
        int p = findParameter(e.text);
        bool holdsPixel = false;
        if (p < 0 || !shaderObjectType(program_.globals[static_cast<size_t>(p)].type, holdsPixel)) {
            diags_.error(e.where, 3004, "'" + e.text + "' is not a compiled shader");
            return -1;
        }
        if (holdsPixel != pixel) {
            diags_.error(e.where, 3000, "'" + e.text + "' holds " + (holdsPixel ? "pixel" : "vertex") + " shaders");
            return -1;
        }
        // Compiled now, because callers read the parameter's shader list as soon as this returns.
        objectShaders(p);
        return p;
    }

    // VertexShader = array[index]: one element when the index folds, else chosen as the pass begins.
    bool shaderElement(const Expr& e, bool pixel, StateAssignmentValue& v)
    {
        const Expr& base = *e.operands[0];
        if (base.kind != Expr::Kind::Name) {
            diags_.error(e.where, 3000, "expected the name of a shader array");
            return false;
        }
        int p = shaderObject(base, pixel);
        if (p < 0) return false;
        const EffectParameter& array = out_.parameters[static_cast<size_t>(p)];
        if (array.type->kind != Type::Kind::Array) {
            diags_.error(e.where, 3000, "'" + base.text + "' is not an array");
            return false;
        }
        // The empty state name is passed because this expression picks an array element and does
        // not compute a state's value.
        ParameterExpression index;
        if (!buildParameterExpression(*e.operands[1], expressionSource(""), diags_, index)) return false;
        // An array index has to be a single number, so a vector or matrix result is refused before
        // the value is read.
        if (index.nodes.back().kind != Type::Kind::Scalar) {
            diags_.error(e.operands[1]->where, 3000, "an effect state can only work out int, bool and float values of parameters here");
            return false;
        }
        v.parameter = p;
        // The index depends on parameters, so no element can be picked yet. The expression is
        // stored beside the array's parameter index, and its range cannot be checked here.
        if (!index.isConstant()) {
            v.shaderIndex = std::move(index);
            return true;
        }
        const float k = index.nodes[0].values[0];
        // Stated as a negated range so that NaN fails too. With three elements, 2.9 passes and is
        // cut to element 2, while -0.5 and 3 are refused.
        if (!(k >= 0 && k < array.type->elements)) {
            diags_.error(e.operands[1]->where, 3504, "array index out of bounds");
            return false;
        }
        v.shader = array.shaders[static_cast<size_t>(k)];
        return true;
    }

    // VertexShader = compile ...; = NULL; = name; = (name); = <name>; = array[index]
    void shaderState(const StateAssignment& s, bool pixel, EffectPass& pass, StateAssignmentValue& v)
    {
        // On an error in a named or indexed shader, or an unsuitable expression, this returns
        // before the pass is touched, so neither its shader fields nor its state list change.
        const Expr& e = *s.value;
        if (e.kind == Expr::Kind::Name || e.kind == Expr::Kind::ObjectRef) {
            v.parameter = shaderObject(e, pixel);
            if (v.parameter < 0) return;
            const EffectParameter& object = out_.parameters[static_cast<size_t>(v.parameter)];
            if (object.type->kind == Type::Kind::Array) {
                diags_.error(e.where, 3000, "'" + e.text + "' is an array of shaders; name one of them");
                return;
            }
            // An object that is no array has a list of exactly one entry, -1 if it was left
            // without a shader.
            v.shader = object.shaders[0];
        } else if (e.kind == Expr::Kind::Index) {
            if (!shaderElement(e, pixel, v)) return;
        } else if (isNullShader(e)) {
            v.shader = -1;
        } else if (e.kind == Expr::Kind::Compile) {
            v.shader = shaderFor(e, pixel);
        } else {
            diags_.error(e.where, 3000, "expected 'compile <target> <function>(...)' or NULL");
            return;
        }
        (pixel ? pass.pixelShader : pass.vertexShader) = v.shader;
        (pixel ? pass.pixelChoice : pass.vertexChoice) = v.chosenAtBegin() ? static_cast<int>(pass.states.size()) : -1;
        // Must follow the two assignments above: they read v before it is moved, and they take the
        // current list size as the position this push is about to fill.
        pass.states.push_back(std::move(v));
    }

    // A state of one DWORD: a value written in the pass, or a parameter it follows.
    void numericState(const StateAssignment& s, const CheckedState& cs, StateAssignmentValue& v, EffectPass& pass)
    {
        if (cs.form == CheckedState::Form::Parameter) {
            // The state follows the parameter's value whenever the pass is applied.
            warnTruncation(cs, program_.globals[static_cast<size_t>(cs.parameter)].type, *s.value);
            // No value is packed here. The parameter's index is stored with the state's value
            // form, which says how its numbers are to be read later.
            v.parameter = cs.parameter;
            v.form = static_cast<int>(cs.info->form);
            pass.states.push_back(v);
            return;
        }
        // Only a lone expression with no bits from names can be deferred, because the stored
        // record has room for one expression and not for bits to OR into it. Anything else has to
        // fold now.
        if (cs.folded.size() == 1 && cs.value == 0 && readsParameters(*cs.folded[0], program_, checked_)) {
            // Computed from the parameters' values whenever the pass is applied.
            ParameterExpression x;
            if (!buildParameterExpression(*cs.folded[0], expressionSource(cs.info->name), diags_, x)) return;
            x.state = writtenState(s);
            warnTruncation(cs, checked_.find(*cs.folded[0])->type, *cs.folded[0]);
            out_.expressions.push_back(std::move(x));
            // Taken after the push, so it is the position of the expression just added to the
            // effect's shared list.
            v.expression = static_cast<int>(out_.expressions.size()) - 1;
            v.form = static_cast<int>(cs.info->form);
            pass.states.push_back(v);
            return;
        }
        // What remains must be constant. If it does not fold, the state is left out of the pass.
        if (stateValue(cs, v.value)) pass.states.push_back(v);
    }

    // Sampler[n] = sampler_state { ... } written in a pass: its states and its texture are
    // set on sampler n like the pass's own sampler states.
    void inlineSampler(const Expr& block, int sampler, EffectPass& pass)
    {
        for (const StateAssignment& s : block.states) {
            const CheckedState* cs = resolved(s);
            if (!cs) continue;
            // Made afresh for each state, so a parameter or expression set for one cannot carry
            // over to the next.
            StateAssignmentValue v;
            v.kind = cs->info->kind;
            v.index = sampler;
            v.state = cs->info->number;
            if (cs->form == CheckedState::Form::Object) {
                v.parameter = cs->parameter;
                pass.states.push_back(v);
                continue;
            }
            numericState(s, *cs, v, pass);
        }
    }

    // States are appended in source order, so where one is set twice the later entry comes after
    // the earlier. A state whose name was refused is passed over and the rest are still examined,
    // which lets one run report several faults.
    void technique(const Technique& t)
    {
        EffectTechnique et;
        et.name = t.name;
        et.annotations = annotations(t.annotations);
        for (const Pass& p : t.passes) {
            EffectPass ep;
            ep.name = p.name;
            ep.annotations = annotations(p.annotations);
            for (const StateAssignment& s : p.states) {
                const CheckedState* cs = resolved(s);
                if (!cs) continue;
                const StateInfo& info = *cs->info;
                StateAssignmentValue v;
                v.kind = info.kind;
                v.state = info.number;
                // A negative index means that none was written; such a state applies to slot 0.
                v.index = s.index < 0 ? 0 : s.index;
                // The checker's form decides who reads the value. Most branches add at most one
                // entry, but a sampler block adds one for each of its usable states, and so takes
                // just the sampler number from v.
                switch (cs->form) {
                case CheckedState::Form::Shader: shaderState(s, info.kind == StateKind::PixelShader, ep, v); break;
                case CheckedState::Form::SamplerBlock: inlineSampler(*s.value, v.index, ep); break;
                case CheckedState::Form::Object:
                    v.parameter = cs->parameter;
                    ep.states.push_back(v);
                    break;
                case CheckedState::Form::FixedFunction:
                    if (fixed_.read(s, info, v)) ep.states.push_back(std::move(v));
                    break;
                default: numericState(s, *cs, v, ep);
                }
            }
            et.passes.push_back(std::move(ep));
        }
        out_.techniques.push_back(std::move(et));
    }

    const Program& program_;
    CheckedTree& checked_;
    TypeTable& types_;
    unsigned flags_;
    Diagnostics& diags_;
    EffectDescription& out_;
    Lowering constants_;  // folds initialisers, annotations and state values
    FixedFunctionValues fixed_;
    // Maps an entry point call and its target to an index in out_.shaders; failed compilations are
    // not entered.
    std::map<std::pair<const Expr*, std::string>, int> compiled_;
    std::set<int> objectsCompiled_;  // shader objects whose elements are compiled
};

}  // namespace

// The span looks into the parameter's own storage, so it is valid only while that parameter stays
// in place and its initial values are unchanged. It is also empty for a static without numeric
// values.
std::span<const float> EffectDescription::fixedValues(int global) const
{
    const EffectParameter& p = parameters[static_cast<size_t>(global)];
    return p.isStatic ? std::span<const float>(p.initial) : std::span<const float>{};
}

namespace {

// Only the two matrix packing flags reach the compiler; other bits in the caller's options are
// dropped here.
unsigned compilerFlags(unsigned d3dxFlags) { return d3dxFlags & (FlagPackRowMajor | FlagPackColumnMajor); }

}  // namespace

// Returns true when no error was reported; the text may still hold warnings then. On failure out
// has already been cleared and may be partly filled, so its content counts only after a true
// result.
bool compileEffect(const std::string& source, const CompileOptions& options, EffectDescription& out, std::string& diagnostics)
{
    Diagnostics diags;
    FileIncludeLoader defaultLoader;
    std::vector<Token> tokens =
        preprocess(source, options.fileName, options.defines, options.includes ? options.includes : &defaultLoader, diags);
    out = EffectDescription{};
    // The table is owned by the result because its parameters point to types, which have to live
    // on after this function returns.
    out.types = std::make_unique<TypeTable>();
    Program program = parse(tokens, *out.types, diags);
    CheckedTree checked;
    // Parsing runs even after preprocessor errors, so both kinds are reported together. Checking
    // needs an error-free tree, and building needs a checked one, so the later stages are held
    // back.
    if (!diags.hasErrors()) {
        checkProgram(program, *out.types, diags, checked);
        checkStates(program, diags, checked);
    }
    if (!diags.hasErrors()) {
        EffectBuilder builder(program, checked, *out.types, compilerFlags(options.flags), diags, out);
        builder.run();
    }
    diagnostics = diags.format();
    return !diags.hasErrors();
}

// Takes the same road as compileEffect up to the program check, then compiles one function by
// name. States are not checked and techniques are not built.
bool compileSingleShader(const std::string& source, const CompileOptions& options, const std::string& entry,
                         const std::string& profileName, CompiledShader& out, std::string& diagnostics)
{
    Diagnostics diags;
    FileIncludeLoader defaultLoader;
    std::vector<Token> tokens =
        preprocess(source, options.fileName, options.defines, options.includes ? options.includes : &defaultLoader, diags);
    // Shared rather than local, so that the table can be handed to the finished shader below and
    // live as long as it does.
    auto types = std::make_shared<TypeTable>();
    Program program = parse(tokens, *types, diags);
    CheckedTree checked;
    if (!diags.hasErrors()) checkProgram(program, *types, diags, checked);
    const Profile* profile = findProfile(profileName);
    if (!profile) {
        diags.error(SourceLocation{}, 3000, "unknown shader target '" + profileName + "'");
    } else if (!diags.hasErrors()) {
        const Function* f = nullptr;
        // Same choice as for a pass: a body beats a prototype, and the last body wins.
        for (const Function& fn : program.functions)
            if (fn.name == entry && (fn.body || !f)) f = &fn;
        if (!f) diags.error(SourceLocation{}, 3501, "'" + entry + "': entrypoint not found");
        else if (compileShader(program, checked, *types, *f, {}, *profile, compilerFlags(options.flags), f->where, diags, out))
            out.types = types;
    }
    diagnostics = diags.format();
    return !diags.hasErrors();
}

}  // namespace glow::effect
