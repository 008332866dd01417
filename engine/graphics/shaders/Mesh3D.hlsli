// The vertex input of every mesh draw: the mesh vertex (slot 0) and the instance streams
// (slots 1 and 2).

#ifndef ZARNET_SHADERS_MESH3D_HLSLI
#define ZARNET_SHADERS_MESH3D_HLSLI

struct MeshInput
{
    float3 position : POSITION;
    float3 normal : NORMAL;
    float2 uv : TEXCOORD0;
    float4 row0 : MATRIX0;
    float4 row1 : MATRIX1;
    float4 row2 : MATRIX2;
    float4 row3 : MATRIX3;
    float4 color : COLOR0;
};

// The mesh position in the world: position (w = 1) times the instance matrix.
float4 WorldPosition(MeshInput input)
{
    return MulRows(float4(input.position, 1.0), input.row0, input.row1, input.row2, input.row3);
}

// The normal through the instance matrix's upper 3 x 3, not normalised.
float3 WorldNormal(MeshInput input)
{
    return input.normal.x * input.row0.xyz + input.normal.y * input.row1.xyz + input.normal.z * input.row2.xyz;
}

// e^x evaluated as 2^(x * log2 e).
float Exp(float x)
{
    return exp2(x * 1.4427);
}

// Height fog: h the height difference to the eye, d the distance, p the fog parameters.
float HeightFog(float4 p, float cameraY, float h, float d)
{
    const float g = p.y * Exp(-cameraY * p.x) * (1.0 - Exp(-p.x * h * d));
    return 1.0 - saturate(g / h);
}

#endif
