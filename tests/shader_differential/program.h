// Random pixel-shader programs as a small tree: the generator builds it, the printer writes
// it as an effect, and the evaluator runs it directly, so the compiled effect can be held to
// what the language says the program computes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace glow::differential {

// A storage location: a variable, an array element (by literal or loop counter) or a member.
struct Place {
    std::string base;
    int index = -1;           // literal array index, or -1
    std::string indexCounter; // loop counter used as the array index, or empty
    std::string member;       // struct member, or empty
    int size = 4;             // components of the location
    std::vector<int> lanes;   // an out argument's write mask (size lanes of the location), or empty
};

enum class ExprKind { Literal, Read, Counter, Swizzle, Negate, Binary, Select, Intrinsic, Construct, MulMatrix, Tex, TexLod };

enum class Compare { Less, LessEqual, Greater, GreaterEqual, Equal, NotEqual };
constexpr int kCompares = 6;

struct Expr {
    ExprKind kind = ExprKind::Literal;
    int size = 1;                  // components of the result
    std::vector<float> values;     // Literal
    Place place;                   // Read
    std::string name;              // Counter name, intrinsic name, or binary operator (+ - * /)
    std::vector<int> swizzle;      // Swizzle lanes
    Compare compare = Compare::Less;  // Select: args[0] compare args[1] ? args[2] : args[3]
    int matrix = 0;                // MulMatrix: index into Program::matrices, or -1: a matrix
                                   // built in place from the rows args[1..]
    bool vectorFirst = true;       // MulMatrix: mul(v, M) rather than mul(M, v)
    int lod = 0;                   // TexLod: level
    std::vector<Expr> args;
};

// A scalar test of an if or of a loop's break.
// A scalar test of an if or of a loop's break, optionally negated and joined to another.
struct Condition {
    Compare compare = Compare::Less;
    Expr left, right;  // one component each
    bool negate = false;
    char join = 0;              // '&' or '|' with other[0]
    std::vector<Condition> other;
};

enum class StmtKind { Declare, Assign, If, For, Break, Continue, Call };

struct Stmt {
    StmtKind kind = StmtKind::Assign;
    // Declare: a vector of `size`, an array of `count` of them, or a struct (structType >= 0).
    std::string name;
    int size = 4;
    int count = 0;
    int structType = -1;
    // Assign: target (with write mask, empty = whole) op= value; op is '=', '+' or '*'.
    Place target;
    std::vector<int> mask;
    char op = '=';
    Expr value;
    // If / For / Break.
    Condition condition;
    std::vector<Stmt> body, orElse;
    std::string counter;
    int trips = 0;
    bool loopAttribute = false;  // [loop] rather than the compiler's choice
    bool whileForm = false;      // For as a while loop over a counter declared before it
    std::string attribute;       // If: "branch" or "flatten"; For: "unroll"; or empty
    // Call: target = function(args); places for out and inout parameters.
    int function = -1;
    std::vector<Expr> inArgs;
    std::vector<Place> outArgs;
};

enum class ParamKind { In, Out, InOut };

struct Param {
    std::string name;
    int size = 4;
    ParamKind kind = ParamKind::In;
};

struct Function {
    std::string name;
    int returnSize = 4;
    std::vector<Param> params;
    std::vector<Stmt> body;
    Expr result;
};

struct StructType {
    std::string name;
    std::vector<std::pair<std::string, int>> members;  // name, size
};

struct Matrix {
    std::string name;
    int rows = 4, columns = 4;
    bool rowMajor = false;
    float m[4][4] = {};  // element [row][column]; the parameter takes the upper-left part
};

struct Program {
    uint64_t seed = 0;
    bool ps20 = false;  // compiled for ps_2_0 rather than ps_3_0
    std::vector<StructType> structs;
    std::vector<Function> functions;
    std::vector<Stmt> body;
    Expr result;  // float4
    std::vector<std::vector<float>> uniforms;      // float4 U0.., set through the effect
    std::vector<std::vector<float>> uniformArray;  // float4 UA[], set as one array
    std::vector<Matrix> matrices;
};

// The texture both samplers read: two levels of four-component float texels.
struct Texture {
    static constexpr int kSize = 4;
    std::vector<float> level0;  // kSize * kSize * 4
    std::vector<float> level1;  // (kSize/2)^2 * 4
};

constexpr int kTarget = 8;  // the render target is kTarget x kTarget

// Three seeds in ten make a ps_2_0 program.
inline bool seedIsPs20(uint64_t seed) { return seed % 10 < 3; }

Program generate(uint64_t seed, bool ps20);
Texture makeTexture(uint64_t seed);
std::string toEffect(const Program& p);

// Everything the program contains that a fault could hang on, as short words.
std::vector<std::string> features(const Program& p);

}  // namespace glow::differential
