/*
 * Pins down the arithmetic conventions of 2D affine matrices and of the stack that combines them.
 * Points are row vectors, so in a product the left matrix acts first, and the stack tests rely on
 * that same order. Comparisons are exact, and the inputs are chosen so that the results have exact
 * float values.
 */
#include <gtest/gtest.h>

#include "engine/foundation/Mat3x2.hpp"
#include "engine/foundation/TransformStack.hpp"

using namespace zarn;

namespace
{
    const Mat3x2 identity(1, 0, 0, 1, 0, 0);

    TEST(Mat3x2, DefaultIsIdentity)
    {
        EXPECT_EQ(Mat3x2(), identity);
        EXPECT_EQ(Mat3x2::Identity(), identity);
    }

    TEST(Mat3x2, MapsPointsAsRowVectors)
    {
        // With the six values in row order, x is 1*2 + 1*5 + 11 = 18 and y is 1*3 + 1*7 + 13 = 23;
        // the last pair is the translation.
        const Mat3x2 m(2, 3, 5, 7, 11, 13);
        EXPECT_EQ(m.transformPoint(Float2{1, 1}), (Float2{18, 23}));
        EXPECT_EQ(m.transformPoint(Float2{1, 0}), (Float2{13, 16}));
        EXPECT_EQ(m.transformPoint(Float2{0, 1}), (Float2{16, 20}));
    }

    TEST(Mat3x2, ProductAppliesTheLeftMatrixFirst)
    {
        const Mat3x2 translate = Mat3x2::Translate(10, 0);
        const Mat3x2 scale = Mat3x2::Scale(2, 3);
        // Translating first gives (11, 1), then scaling gives (22, 3); the other order scales to
        // (2, 3) and then moves to (12, 3).
        EXPECT_EQ((translate * scale).transformPoint(Float2{1, 1}), (Float2{22, 3}));
        EXPECT_EQ((scale * translate).transformPoint(Float2{1, 1}), (Float2{12, 3}));

        const Mat3x2 a(1, 2, 3, 4, 5, 6);
        const Mat3x2 b(-2, 1, 0, 3, 7, -1);
        const Float2 p{3, -2};
        EXPECT_EQ((a * b).transformPoint(p), b.transformPoint(a.transformPoint(p)));
        EXPECT_EQ(a * b, Mat3x2(-2, 7, -6, 15, -3, 22));
    }

    TEST(Mat3x2, Inverse)
    {
        const Mat3x2 m(1, 2, 3, 4, 5, 6);
        // The determinant is 1*4 - 2*3 = -2, and the translation is the negated (5, 6) passed
        // through the inverted 2x2 part, giving (1, -2).
        EXPECT_EQ(m.inverse(), Mat3x2(-2, 1, 1.5f, -0.5f, 1, -2));
        EXPECT_EQ(m * m.inverse(), identity);
        EXPECT_EQ(Mat3x2(2, 0, 0, 4, 6, 8).inverse(), Mat3x2(0.5f, 0, 0, 0.25f, -3, -2));
    }

    TEST(TransformStack, PushMultipliesInPushOrder)
    {
        TransformStack stack;
        EXPECT_EQ(stack.combined(), identity);

        const Mat3x2 a = Mat3x2::Translate(10, 20);
        const Mat3x2 b = Mat3x2::Scale(2, 2);
        stack.push(a);
        stack.push(b);
        EXPECT_EQ(stack.size(), 2u);
        EXPECT_EQ(stack.combined(), a * b);

        stack.pop();
        EXPECT_EQ(stack.combined(), a);
        stack.pop();
        EXPECT_EQ(stack.combined(), identity);
        stack.pop(); // nothing to pop
        EXPECT_TRUE(stack.empty());
        EXPECT_EQ(stack.combined(), identity);
    }

    TEST(TransformStack, PopRebuildsExactlyAfterASingularMatrix)
    {
        TransformStack stack;
        const Mat3x2 a(1.5f, 0.25f, -0.75f, 2, 3, 4);
        stack.push(a);
        // A zero scale has no inverse, so pop cannot undo it by multiplying back; the product has
        // to come from what remains on the stack.
        stack.push(Mat3x2::Scale(0, 0));
        EXPECT_EQ(stack.combined().m11, 0.0f);
        stack.pop();
        EXPECT_EQ(stack.combined(), a);
    }

    TEST(TransformStack, SetReplacesTheStack)
    {
        TransformStack stack;
        stack.push(Mat3x2::Translate(1, 1));
        const Mat3x2 m = Mat3x2::Scale(3, 3);
        stack.set(m);
        // The set matrix is a base rather than an entry, so the stack counts as empty while the
        // combined matrix is not the identity.
        EXPECT_TRUE(stack.empty());
        EXPECT_EQ(stack.combined(), m);

        const Mat3x2 n = Mat3x2::Translate(5, 0);
        stack.push(n);
        EXPECT_EQ(stack.combined(), m * n);
        // Popping returns to the set matrix, the base the push built on.
        stack.pop();
        EXPECT_EQ(stack.combined(), m);
    }
}
