// A triangle from vertex ids, coloured by a constant buffer; exercises clip() and SampleLevel-free paths.
cbuffer Colour : register(b0)
{
    float4 g_colour;
};

struct VSOutput
{
    float4 position : SV_POSITION;
    float2 uv : TEXCOORD0;
};

VSOutput VS(uint id : SV_VertexID)
{
    // Covers the left half of the target: (-1,-1), (-1,3), (1,-1) would be the full-screen triangle.
    const float2 corners[3] = { float2(-1.0, 1.0), float2(0.0, -1.0), float2(-1.0, -1.0) };
    VSOutput output;
    output.position = float4(corners[id], 0.0, 1.0);
    output.uv = corners[id];
    return output;
}

float4 PS(VSOutput input) : SV_TARGET
{
    // Nothing to discard inside the triangle; the call proves clip() compiles and runs.
    clip(input.uv.x + 2.0);
    return g_colour;
}
