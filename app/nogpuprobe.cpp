// Windows only: the viewer's answer to Qt's question for the graphics adapter.
//
// Qt's Windows platform, when it places the first top-level window, creates a Direct3D 9 object
// to read the default adapter's description (a workaround for machines whose default adapter
// is AMD's beside another, where OpenGL windows are moved to the AMD card's screen). It asks
// whatever the window draws with, and no configuration of Qt leaves the question out. The
// viewer draws no OpenGL, yet the question alone starts the Direct3D runtime: an OpenGL
// context, and under Wine Mesa's shader cache written into the user's home, some hundreds of
// milliseconds at every start. Defined here, in the program itself, Direct3DCreate9 answers
// that there is no Direct3D 9, as on a system without it: Qt then places the window where it
// was asked to, and d3d9.dll is not even loaded.

#include <d3d9.h>

extern "C" IDirect3D9 *WINAPI Direct3DCreate9(UINT /*sdkVersion*/)
{
    return nullptr;
}
