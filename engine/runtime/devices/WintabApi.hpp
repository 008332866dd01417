#pragma once
// The Wintab runtime's interface as the pen tablet uses it: the context record, the axis and
// orientation records, the packet the engine asks for and the five entry points. Declared here
// because the runtime is not part of the toolchain; the layouts are the runtime's published ones.

#include "engine/foundation/Types.hpp"

struct HWND__;

namespace zarn::wintab
{
    using HCTX = struct HCTX__*;

    inline constexpr uint32 WTI_DEFSYSCTX = 4;
    inline constexpr uint32 WTI_DEVICES = 100;
    inline constexpr uint32 DVC_NPRESSURE = 15;
    inline constexpr uint32 DVC_ORIENTATION = 17;

    inline constexpr uint32 PK_BUTTONS = 0x0040;
    inline constexpr uint32 PK_NORMAL_PRESSURE = 0x0400;
    inline constexpr uint32 PK_ORIENTATION = 0x1000;

    inline constexpr int LCNAMELEN = 40;

    struct LOGCONTEXTW
    {
        wchar_t lcName[LCNAMELEN];
        uint32 lcOptions;
        uint32 lcStatus;
        uint32 lcLocks;
        uint32 lcMsgBase;
        uint32 lcDevice;
        uint32 lcPktRate;
        uint32 lcPktData;
        uint32 lcPktMode;
        uint32 lcMoveMask;
        uint32 lcBtnDnMask;
        uint32 lcBtnUpMask;
        int32 lcInOrgX, lcInOrgY, lcInOrgZ;
        int32 lcInExtX, lcInExtY, lcInExtZ;
        int32 lcOutOrgX, lcOutOrgY, lcOutOrgZ;
        int32 lcOutExtX, lcOutExtY, lcOutExtZ;
        uint32 lcSensX, lcSensY, lcSensZ;
        int32 lcSysMode;
        int32 lcSysOrgX, lcSysOrgY;
        int32 lcSysExtX, lcSysExtY;
        uint32 lcSysSensX, lcSysSensY;
    };
    static_assert(sizeof(LOGCONTEXTW) == 212, "the runtime's LOGCONTEXTW");

    struct AXIS
    {
        int32 axMin;
        int32 axMax;
        uint32 axUnits;
        uint32 axResolution;
    };

    struct ORIENTATION
    {
        int32 orAzimuth;
        int32 orAltitude;
        int32 orTwist;
    };

    // The packet of a context opened with PK_NORMAL_PRESSURE | PK_ORIENTATION (fields in bit order).
    struct Packet
    {
        uint32 pkNormalPressure;
        ORIENTATION pkOrientation;
    };

    using WTInfoWFn = uint32(__stdcall*)(uint32 category, uint32 index, void* output);
    using WTOpenWFn = HCTX(__stdcall*)(HWND__* window, LOGCONTEXTW* context, int32 enable);
    using WTCloseFn = int32(__stdcall*)(HCTX context);
    using WTQueueSizeSetFn = int32(__stdcall*)(HCTX context, int32 size);
    using WTPacketsGetFn = int32(__stdcall*)(HCTX context, int32 count, void* packets);
}
