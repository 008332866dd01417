// Custom 2D shaders for the tests: quads built from the vertex index, and a tint from constants.
cbuffer vscbSprite : register(b0)
{
    float4 g_transform[2];
};

cbuffer Tint : register(b0)
{
    float4 g_tint;
};

struct VSOutput
{
    float4 position : SV_POSITION;
    float2 uv : TEXCOORD0;
    float4 color : COLOR0;
};

// Quad k is 20 x 20 pixels at (100 + 30k, 200), green; vertex 4k + c is its corner c.
VSOutput VS_Quads(uint id : SV_VertexID)
{
    const uint k = id / 4;
    const uint c = id % 4;
    const float2 p = float2(100.0 + 30.0 * k + 20.0 * (c & 1), 200.0 + 20.0 * (c >> 1));
    VSOutput output;
    output.position.xy = g_transform[0].zw + p.x * g_transform[0].xy + p.y * g_transform[1].xy;
    output.position.zw = g_transform[1].zw;
    output.uv = float2(c & 1, c >> 1);
    output.color = float4(0.0, 1.0, 0.0, 1.0);
    return output;
}

// The vertex colour times the tint.
float4 PS_Tint(VSOutput input) : SV_TARGET
{
    return input.color * g_tint;
}
