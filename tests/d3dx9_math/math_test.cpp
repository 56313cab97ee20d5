// D3DX math against values worked out by hand (row vectors, left-handed).
#include <d3dx9.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr float kTolerance = 1e-5f;

// Compares element by element with an absolute tolerance, so one failure names the exact row and
// column.
void expectMatrixNear(const D3DXMATRIX& actual, const D3DXMATRIX& expected, const std::string& what)
{
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            EXPECT_NEAR(actual.m[row][col], expected.m[row][col], kTolerance)
                << what << " at [" << row << "][" << col << "]";
}

// The builder takes the output pointer and hands back the function's return value, so the loop can
// check both the matrix and the returned pointer.
struct MatrixCase {
    const char* name;
    std::function<D3DXMATRIX*(D3DXMATRIX*)> build;
    D3DXMATRIX expected;
};

TEST(D3dxMatrix, BuildersMatchHandWorkedValues)
{
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    // The vertical scale is the cotangent of half the field of view: 1 / tan(pi/8) is about 2.414.
    // The horizontal scale divides that by the 4:3 aspect ratio, giving about 1.811.
    const float cot = 1.0f / std::tan(D3DX_PI / 8);  // fovy = pi/4
    // The eye looks along +z, so the view axes equal the world axes and only the offset remains:
    // the origin lies 5 units ahead, hence 5 in the last row.
    const D3DXVECTOR3 eye(0, 0, -5), at(0, 0, 0), up(0, 1, 0);
    // The target is one unit further along z, so the rotation is again the identity and the last
    // row is the negated eye position.
    const D3DXVECTOR3 eye2(1, 2, 3), at2(1, 2, 4);
    const D3DXVECTOR3 sideEye(5, 0, 0), origin(0, 0, 0);
    // In the perspective row, near 1 and far 100 give the depth scale 100 / (100 - 1) and the
    // offset -100/99. Depth 1 then maps to 0, and depth 100 maps to 100 before the divide by w =
    // 100.
    const std::vector<MatrixCase> cases = {
        {"identity", [](D3DXMATRIX* m) { return D3DXMatrixIdentity(m); },
         D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)},
        {"translation", [](D3DXMATRIX* m) { return D3DXMatrixTranslation(m, 0.5f, -2, 3); },
         D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, -2, 3, 1)},
        {"rotation x", [](D3DXMATRIX* m) { return D3DXMatrixRotationX(m, 0.5f); },
         D3DXMATRIX(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1)},
        {"rotation y", [](D3DXMATRIX* m) { return D3DXMatrixRotationY(m, 0.5f); },
         D3DXMATRIX(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1)},
        {"look at from -z", [&](D3DXMATRIX* m) { return D3DXMatrixLookAtLH(m, &eye, &at, &up); },
         D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1)},
        {"look at, shifted eye", [&](D3DXMATRIX* m) { return D3DXMatrixLookAtLH(m, &eye2, &at2, &up); },
         D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -2, -3, 1)},
        // Looking down -x: view z is world -x, view x is world +z.
        {"look at from +x", [&](D3DXMATRIX* m) { return D3DXMatrixLookAtLH(m, &sideEye, &origin, &up); },
         D3DXMATRIX(0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 5, 1)},
        {"perspective 4:3", [](D3DXMATRIX* m) { return D3DXMatrixPerspectiveFovLH(m, D3DX_PI / 4, 4.0f / 3, 1, 100); },
         D3DXMATRIX(cot * 0.75f, 0, 0, 0, 0, cot, 0, 0, 0, 0, 100.0f / 99, 1, 0, 0, -100.0f / 99, 0)},
    };
    for (const MatrixCase& testCase : cases) {
        // The default constructor leaves the elements uninitialised. Starting from zero makes a
        // nonzero element that a builder forgot to write fail predictably.
        D3DXMATRIX result(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        EXPECT_EQ(testCase.build(&result), &result) << testCase.name;
        expectMatrixNear(result, testCase.expected, testCase.name);
    }
}

TEST(D3dxMatrix, MultiplyAppliesLeftOperandFirst)
{
    // Translate by (1,0,0) then rotate 90 degrees about y: the point (0,0,0) lands on (0,0,-1).
    D3DXMATRIX move, turn, both;
    D3DXMatrixTranslation(&move, 1, 0, 0);
    D3DXMatrixRotationY(&turn, D3DX_PI / 2);
    // The order shows in the result: the move takes the origin to (1,0,0) and the turn takes that
    // to (0,0,-1). With the operands swapped, the origin would end at (1,0,0).
    D3DXMatrixMultiply(&both, &move, &turn);
    D3DXVECTOR4 p;
    const D3DXVECTOR3 origin(0, 0, 0);
    D3DXVec3Transform(&p, &origin, &both);
    EXPECT_NEAR(p.x, 0, kTolerance);
    EXPECT_NEAR(p.z, -1, kTolerance);
    EXPECT_NEAR(p.w, 1, kTolerance);

    // Hand product of two general matrices, and the same product written in place.
    const D3DXMATRIX a(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    const D3DXMATRIX b(2, 0, 0, 1, 0, 1, 0, 0, 0, 0, 3, 0, 1, 0, 0, 1);
    // The first row is (1,2,3,4) times b: 1*2 + 4*1 = 6, then 2, 3*3 = 9, and 1*1 + 4*1 = 5.
    const D3DXMATRIX expected(6, 2, 9, 5, 18, 6, 21, 13, 30, 10, 33, 21, 42, 14, 45, 29);
    D3DXMATRIX product;
    D3DXMatrixMultiply(&product, &a, &b);
    expectMatrixNear(product, expected, "a*b");
    D3DXMATRIX inPlace = a;
    // The output is also the left operand, so the product must not read elements it has already
    // overwritten. Writing 6 over the first element too early would turn the fourth into 6 + 4 =
    // 10 instead of 5.
    D3DXMatrixMultiply(&inPlace, &inPlace, &b);
    expectMatrixNear(inPlace, expected, "a*b in place");
    expectMatrixNear(a * b, expected, "operator*");
}

TEST(D3dxMatrix, InverseUndoesTheMatrixAndRefusesSingularOnes)
{
    D3DXMATRIX move, turn, scale, m;
    D3DXMatrixTranslation(&move, 0.5f, -1, 2);
    D3DXMatrixRotationX(&turn, 0.7f);
    D3DXMatrixScaling(&scale, 2, 3, 0.5f);
    m = move * turn * scale;
    D3DXMATRIX inverse;
    float determinant = 0;
    ASSERT_EQ(D3DXMatrixInverse(&inverse, &determinant, &m), &inverse);
    // Translation and rotation have determinant 1, so only the scale counts: 2 * 3 * 0.5 = 3.
    EXPECT_NEAR(determinant, 3.0f, kTolerance);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    expectMatrixNear(m * inverse, identity, "m * inverse");

    // Undoing a translation negates its offset: (0.5, -1, 2) becomes (-0.5, 1, -2). The call below
    // also covers a null determinant pointer, which is allowed.
    const D3DXMATRIX inverseOfTranslation(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -0.5f, 1, -2, 1);
    ASSERT_NE(D3DXMatrixInverse(&inverse, nullptr, &move), nullptr);
    expectMatrixNear(inverse, inverseOfTranslation, "inverse of translation");

    // The second row is twice the first, so the determinant is exactly 0.
    const D3DXMATRIX singular(1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1);
    // Starting from a known matrix makes any write by the failing call visible.
    D3DXMATRIX untouched = identity;
    EXPECT_EQ(D3DXMatrixInverse(&untouched, &determinant, &singular), nullptr);
    // The variable still held about 3 from the first inversion, so zero here shows that the
    // determinant is stored even when the inversion is refused.
    EXPECT_EQ(determinant, 0.0f);
    expectMatrixNear(untouched, identity, "output left alone");
}

// One row type serves both the transform and the normalize table, with all four components
// significant in each.
struct VectorCase {
    const char* name;
    D3DXVECTOR4 input;
    D3DXVECTOR4 expected;
};

TEST(D3dxVector, TransformsAndNormalizeMatchHandValues)
{
    D3DXMATRIX move;
    D3DXMatrixTranslation(&move, 1, 2, 3);
    // Vec4Transform: w decides whether the translation applies.
    const std::vector<VectorCase> byTranslation = {
        {"point", {1, 1, 1, 1}, {2, 3, 4, 1}},
        {"direction", {1, 1, -1, 0}, {1, 1, -1, 0}},
        {"weighted", {0, 0, 0, 2}, {2, 4, 6, 2}},
    };
    for (const VectorCase& c : byTranslation) {
        D3DXVECTOR4 out;
        EXPECT_EQ(D3DXVec4Transform(&out, &c.input, &move), &out);
        // Exact equality works because these small whole numbers have no rounding error. The
        // weighted row gives 2 * (1,2,3) = (2,4,6) and keeps w at 2, so no divide by w takes
        // place.
        EXPECT_EQ(out, c.expected) << c.name;
    }

    // Vec3Transform implies w = 1 and returns the whole 4-vector.
    D3DXMATRIX project;
    D3DXMatrixPerspectiveFovLH(&project, D3DX_PI / 2, 1, 1, 100);
    const D3DXVECTOR3 ahead(0, 0, 10);
    D3DXVECTOR4 clip;
    D3DXVec3Transform(&clip, &ahead, &project);
    // The projection copies view depth into w, so a point 10 units ahead gets w = 10. Its z is
    // 900/99, about 9.09, still undivided.
    EXPECT_NEAR(clip.w, 10, kTolerance);
    EXPECT_NEAR(clip.z, 10 * 100.0f / 99 - 100.0f / 99, 1e-4f);

    // The length covers w too: (2,0,0,2) has length sqrt(8), so both nonzero components become
    // about 0.707. A zero vector must come back as zeros rather than the result of a division by
    // zero.
    const std::vector<VectorCase> normalized = {
        {"light", {1, 1, -1, 0}, {1 / std::sqrt(3.0f), 1 / std::sqrt(3.0f), -1 / std::sqrt(3.0f), 0}},
        {"four", {2, 0, 0, 2}, {1 / std::sqrt(2.0f), 0, 0, 1 / std::sqrt(2.0f)}},
        {"zero stays zero", {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const VectorCase& c : normalized) {
        D3DXVECTOR4 out = c.input;
        // Input and output are the same vector, so this also covers normalizing in place.
        D3DXVec4Normalize(&out, &out);
        EXPECT_NEAR(out.x, c.expected.x, kTolerance) << c.name;
        EXPECT_NEAR(out.y, c.expected.y, kTolerance) << c.name;
        EXPECT_NEAR(out.z, c.expected.z, kTolerance) << c.name;
        EXPECT_NEAR(out.w, c.expected.w, kTolerance) << c.name;
    }
}

TEST(D3dxVector, OperatorsFollowComponentRules)
{
    const D3DXVECTOR3 a(1, 2, 3), b(4, 5, 6);
    EXPECT_EQ(a + b, D3DXVECTOR3(5, 7, 9));
    EXPECT_EQ(b - a, D3DXVECTOR3(3, 3, 3));
    EXPECT_EQ(2.0f * a, D3DXVECTOR3(2, 4, 6));
    EXPECT_EQ(-a, D3DXVECTOR3(-1, -2, -3));
    D3DXVECTOR3 cross;
    D3DXVec3Cross(&cross, &a, &b);
    // By components: 2*6 - 3*5 = -3, 3*4 - 1*6 = 6 and 1*5 - 2*4 = -3. The dot product below is 4
    // + 10 + 18 = 32.
    EXPECT_EQ(cross, D3DXVECTOR3(-3, 6, -3));
    EXPECT_EQ(D3DXVec3Dot(&a, &b), 32.0f);
    // Scaling a 4-vector multiplies w as well, so 1 becomes 2.
    EXPECT_EQ(D3DXVECTOR4(a, 1) * 2.0f, D3DXVECTOR4(2, 4, 6, 2));
    // Sixteen and three packed floats: padding would break code that treats these types as plain
    // float arrays or vertex data.
    EXPECT_EQ(sizeof(D3DXMATRIX), 64u);
    EXPECT_EQ(sizeof(D3DXVECTOR3), 12u);
}

}  // namespace
