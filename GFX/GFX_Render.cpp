// The frame bracket with the start-up splash, and the scene's five drawing passes: the BSP world
// back to front, the ordinary meshes, the mirrors with their stencil reflections, the light flares
// and the particles.
//
// Device state is set piecemeal and persists; each pass sets what it needs and puts nothing back
// except the view transform at the end of renderScene (and the cull mode around a reflection).
// Nothing here allocates: matrices and materials live on the stack, every buffer and texture
// was made at start-up or scene load.
#include "GFX/GFX_Render.h"

#include "platform/d3dx/d3dx8.h"
#include "shell/DemoClock.h"

#include <bit>
#include <cstdio>

namespace {

constexpr char kModule[] = "GFX/GFX_Render.cpp";

// The view direction's component along a BSP plane normal beyond which the camera counts as
// looking away from the plane: the single-precision pi / 8.
constexpr float kBspFacingLimit = 0.3926991f;
static_assert(std::bit_cast<uint32_t>(kBspFacingLimit) == 0x3EC90FDBu);

// A flare fades by this factor in every frame its light is out of view and is no longer drawn
// below kFlareCutoff: 107 frames after the light left the screen it is still drawn, at 108 not.
constexpr float kFlareFadePerFrame = 0.95f;
static_assert(std::bit_cast<uint32_t>(kFlareFadePerFrame) == 0x3F733333u);
constexpr float kFlareCutoff = 0.004f;
// A light nearer than this in front of the eye (view-space z above -100) fades like one off
// screen.
constexpr float kFlareNearestDepth = -100.0f;

// The mirror surface's opacity, as the alpha of the texture factor (150 of 255) over white.
constexpr DWORD kMirrorTextureFactor = 0x96FFFFFF;

char statisticsText[256];

void Trace(int line, HRESULT hr) {
    DXTraceA(kModule, line, hr, "", TRUE);
}

// Shows the back buffer, for the frame end and the splash alike.
void Present(IDirect3DDevice8* device) {
    const HRESULT hr = device->Present(nullptr, nullptr, nullptr, nullptr);
    if (FAILED(hr)) {
        Trace(__LINE__, hr);
    }
}

D3DXMATRIX Identity() {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

void DrawMeshVertices(IDirect3DDevice8* device, const Mesh& mesh) {
    device->SetStreamSource(0, mesh.vertexBuffer, sizeof(MeshVertex));
    device->SetVertexShader(kMeshVertexFvf);
    device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, mesh.vertexCount / 3);
}

// The one rule of the four node walks: Groups are walked with the same walk, nodes of the walk's
// type go to its drawer, everything else is passed over. The parent itself is never drawn.
template <int (Engine::*Walk)(SceneNode*), int (Engine::*Draw)(SceneNode*)>
int WalkNodes(Engine& engine, SceneNode* parent, uint32_t type) {
    for (uint32_t i = 0; i < parent->childCount; ++i) {
        SceneNode* child = &parent->children[i];
        if (child->type == kNodeGroup) {
            (engine.*Walk)(child);
        } else if (child->type == type) {
            (engine.*Draw)(child);
        }
    }
    return 1;
}

} // namespace

const char* FrameStatisticsText() {
    return statisticsText;
}

// ---- frame bracket -----------------------------------------------------------------------------

int Engine::beginFrame() {
    if (!device) {
        return 1;
    }
    HRESULT hr = device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL,
                               kFogGrey, 1.0f, 0);
    if (FAILED(hr)) {
        Trace(__LINE__, hr);
    }
    hr = device->BeginScene();
    if (FAILED(hr)) {
        Trace(__LINE__, hr);
    }
    return 1;
}

int Engine::finishScene() {
    if (!device) {
        return 1;
    }
    HRESULT hr = device->EndScene();
    if (FAILED(hr)) {
        Trace(__LINE__, hr);
    }
    return 1;
}

int Engine::endFrame() {
    // With the clock stopped the elapsed time is 0 and the rate infinite; nothing reads it.
    const double elapsed = DemoClock(ClockCommand::ElapsedTime);
    fps = static_cast<float>(1.0 / elapsed);
    std::snprintf(
        statisticsText, sizeof statisticsText,
        fullscreen ? "Frame: %.5d, FPS: %.2f\n%dx%dx%d %dHz Fullscreen\n%.2f%% Sfx CPU Usage"
                   : "Frame: %.5d, FPS: %.2f\n%dx%dx%d %dHz Windowed\n%.2f%% Sfx CPU Usage",
        static_cast<int>(tickCount), static_cast<double>(fps), static_cast<int>(displayWidth),
        static_cast<int>(displayHeight), static_cast<int>(displayBitsPerPixel),
        static_cast<int>(displayRefreshRate), static_cast<double>(sfxCpuUsage));
    if (device) {
        Present(device);
    }
    return 1;
}

// The splash is presented at once, as a frame is, but without the frame end and its clock.
int ShowSplash(Engine& engine, const TextureEntry& entry) {
    engine.beginFrame();
    engine.spriteBegin();
    engine.drawSprite(0.5f, 0.5f, 1.0f, 1.0f, entry, 1.0f);
    engine.spriteEnd();
    engine.finishScene();
    if (engine.device) {
        Present(engine.device);
    }
    return 1;
}

// ---- the five passes ---------------------------------------------------------------------------

int Engine::renderScene() {
    if (!device) {
        return 1;
    }
    const D3DXMATRIX identity = Identity();

    device->SetTransform(D3DTS_VIEW, &viewMatrix);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    // Pass 1: the BSP order alone decides visibility and leaves the nearest depth behind.
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    if (bspRoot) {
        drawBspNode(bspRoot);
    }

    // Pass 2: meshes, depth-tested against the world.
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    if (sceneRoot) {
        drawMeshNodes(sceneRoot);
    }

    // Pass 3: mirrors, after all opaque geometry; the stencil buffer is 0 at this point.
    device->SetRenderState(D3DRS_STENCILREF, 1);
    if (sceneRoot) {
        drawMirrorNodes(sceneRoot);
    }
    device->SetRenderState(D3DRS_STENCILENABLE, FALSE);

    // Passes 4 and 5: additive camera-facing quads placed in view space by their drawers.
    device->SetTransform(D3DTS_VIEW, &identity);
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCCOLOR);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    if (sceneRoot) {
        drawFlareNodes(sceneRoot);
        drawEmitterNodes(sceneRoot);
    }
    device->SetTransform(D3DTS_VIEW, &viewMatrix);
    return 1;
}

// ---- BSP tree ----------------------------------------------------------------------------------

// Far subtree, the batches facing the eye, near subtree. The far subtree and the batches are
// skipped together when the camera looks away from the plane. The eye and view direction are
// read at every node: a mirror replaces them while it draws its reflection.
int Engine::drawBspNode(BspNode* node) {
    const BspPlane& p = node->plane;
    const float side = p.a * eyePosition.x + p.b * eyePosition.y + p.c * eyePosition.z + p.d;
    const float facing = p.a * viewDirection.x + p.b * viewDirection.y + p.c * viewDirection.z;
    if (side < 0.0f) {
        if (facing > -kBspFacingLimit) {
            if (node->front) {
                drawBspNode(node->front);
            }
            if (node->backBatchCount > 0) {
                device->SetTexture(1, node->backLightmap);
                for (uint32_t i = 0; i < node->backBatchCount; ++i) {
                    drawBspBatch(&node->backBatches[i]);
                }
            }
        }
        if (node->back) {
            drawBspNode(node->back);
        }
    } else {
        if (facing < kBspFacingLimit) {
            if (node->back) {
                drawBspNode(node->back);
            }
            if (node->frontBatchCount > 0) {
                device->SetTexture(1, node->frontLightmap);
                for (uint32_t i = 0; i < node->frontBatchCount; ++i) {
                    drawBspBatch(&node->frontBatches[i]);
                }
            }
        }
        if (node->front) {
            drawBspNode(node->front);
        }
    }
    return 1;
}

// An empty batch or one naming a material the table does not have draws nothing.
int Engine::drawBspBatch(BspBatch* batch) {
    if (!IsDrawable(*batch, materialCount)) {
        return 1;
    }
    const Material& m = materials[batch->materialIndex];
    const D3DXMATRIX identity = Identity();
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetMaterial(&m.material);
    device->SetTexture(0, m.texture0);
    device->SetStreamSource(0, batch->vertexBuffer, sizeof(BspVertex));
    device->SetVertexShader(kBspVertexFvf);
    device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, batch->vertexCount / 3);
    return 1;
}

// ---- node walks --------------------------------------------------------------------------------

int Engine::drawMeshNodes(SceneNode* parent) {
    return WalkNodes<&Engine::drawMeshNodes, &Engine::drawMesh>(*this, parent, kNodeMesh);
}

int Engine::drawMirrorNodes(SceneNode* parent) {
    return WalkNodes<&Engine::drawMirrorNodes, &Engine::drawMirror>(*this, parent, kNodeMesh);
}

int Engine::drawFlareNodes(SceneNode* parent) {
    return WalkNodes<&Engine::drawFlareNodes, &Engine::drawLightFlare>(*this, parent, kNodeLight);
}

int Engine::drawEmitterNodes(SceneNode* parent) {
    return WalkNodes<&Engine::drawEmitterNodes, &Engine::drawParticles>(*this, parent,
                                                                        kNodeEmitter);
}

// ---- meshes and mirrors ------------------------------------------------------------------------

// Mirror meshes are left to drawMirror, here and in every reflection.
int Engine::drawMesh(SceneNode* node) {
    if (!node->mesh || !IsDrawable(*node->mesh, materialCount)) {
        return 1;
    }
    const Mesh& mesh = *node->mesh;
    const Material& m = materials[mesh.materialIndex];
    if (m.flags & kMaterialMirror) {
        return 1;
    }
    device->SetTransform(D3DTS_WORLD, &node->worldMatrix);
    device->SetMaterial(&m.material);
    device->SetTexture(0, m.texture0);
    DrawMeshVertices(device, mesh);
    return 1;
}

// Runs inside pass 3: depth test less-or-equal, depth writes on, blending off, stencil
// reference 1 and a stencil buffer of 0. Marks the mirror's visible pixels in the stencil
// buffer, draws the world and the meshes again through the view reflected in the mirror plane
// into those pixels only, blends the mirror's surface over them and clears the stencil buffer
// for the next mirror. A mirror mesh without a plane normal is not drawn.
int Engine::drawMirror(SceneNode* node) {
    if (!node->mesh || !IsMirrorMesh(*node->mesh, materials, materialCount)) {
        return 1;
    }
    const Mesh& mesh = *node->mesh;
    const Material& m = materials[mesh.materialIndex];
    const D3DXMATRIX& world = node->worldMatrix;

    // Mark: every mirror pixel in front of the opaque scene gets stencil 1. This also writes the
    // untextured mirror colour, which the reflection and the surface cover.
    device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_INCR);
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetMaterial(&m.material);
    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);
    device->SetTexture(2, nullptr);
    DrawMeshVertices(device, mesh);

    // The mirror plane in world space. The normal is turned and scaled by the world matrix but
    // not normalised; the reflection matrix normalises the plane itself, and so does the view
    // direction's reflection below.
    D3DXVECTOR3 point;
    D3DXVec3TransformCoord(&point, &mesh.planePoint, &world);
    D3DXMATRIX turn = world;
    turn._41 = 0.0f;
    turn._42 = 0.0f;
    turn._43 = 0.0f;
    D3DXVECTOR3 normal;
    D3DXVec3TransformCoord(&normal, &mesh.normals[0], &turn);
    const float offset = normal.x * point.x + normal.y * point.y + normal.z * point.z;
    const D3DXPLANE plane(normal.x, normal.y, normal.z, -offset);
    D3DXMATRIX reflection;
    D3DXMatrixReflect(&reflection, &plane);

    D3DXMATRIX reflectedView;
    D3DXMatrixMultiply(&reflectedView, &reflection, &viewMatrix);
    device->SetTransform(D3DTS_VIEW, &reflectedView);

    // The BSP order follows the mirrored camera. The direction is reflected about the unit
    // normal: with a scaled mirror's normal it would come out long and turned, and the BSP
    // pass's facing cut would skip subtrees the reflection shows.
    const D3DXVECTOR3 eye = eyePosition;
    const D3DXVECTOR3 direction = viewDirection;
    D3DXVECTOR3 unit;
    D3DXVec3Normalize(&unit, &normal);
    const float along = direction.x * unit.x + direction.y * unit.y + direction.z * unit.z;
    viewDirection.x = direction.x - 2.0f * along * unit.x;
    viewDirection.y = direction.y - 2.0f * along * unit.y;
    viewDirection.z = direction.z - 2.0f * along * unit.z;
    D3DXVec3TransformCoord(&eyePosition, &eye, &reflection);

    // The reflection, into the marked pixels only and only what lies on the viewer's side of the
    // plane (the side opposite the normal). Reflecting reverses every triangle's winding, so the
    // cull mode is turned round while it draws.
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    device->SetRenderState(D3DRS_CULLMODE, kMirroredCullMode);
    const float clip[4] = {-normal.x, -normal.y, -normal.z, offset};
    device->SetClipPlane(0, clip);
    device->SetRenderState(D3DRS_CLIPPLANEENABLE, D3DCLIPPLANE0);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    if (bspRoot) {
        drawBspNode(bspRoot);
    }
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    if (sceneRoot) {
        drawMeshNodes(sceneRoot);
    }
    device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, kWorldCullMode);

    // The surface, blended over the reflection with its texture's alpha times 150/255.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, kMirrorTextureFactor);
    device->SetTransform(D3DTS_VIEW, &viewMatrix);
    viewDirection = direction;
    eyePosition = eye;
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetMaterial(&m.material);
    device->SetTexture(0, m.texture0);
    device->SetTexture(1, m.texture1);
    device->SetTexture(2, m.texture2);
    DrawMeshVertices(device, mesh);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);

    // The next mirror starts from a clean stencil buffer; colour and depth stay.
    device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 0.0f, 0);
    return 1;
}

// ---- light flares and particles ----------------------------------------------------------------

// A glow square at the light, moved in view space under the identity view. The flare keeps full
// strength while its light is on screen and at least 100 units in front of the eye, and fades
// in every frame it is not; there is no occlusion test, the depth test hides what is covered.
int Engine::drawLightFlare(SceneNode* node) {
    LightRecord* light = node->light;
    if (!light) {
        return 1;
    }
    const D3DXVECTOR3 position(light->light.Position.x, light->light.Position.y,
                               light->light.Position.z);
    D3DXVECTOR3 view;
    D3DXVec3TransformCoord(&view, &position, &viewMatrix);
    D3DXVECTOR3 screen;
    D3DXVec3TransformCoord(&screen, &view, &projectionMatrix);
    const float width = static_cast<float>(displayWidth);
    const float height = static_cast<float>(displayHeight);
    const float sx = (screen.x + 1.0f) * width * 0.5f;
    const float sy = (screen.y + 1.0f) * height * 0.5f;
    const bool visible =
        sx >= 0.0f && sy >= 0.0f && sx < width && sy < height && view.z <= kFlareNearestDepth;
    light->flareFade = visible ? 1.0f : light->flareFade * kFlareFadePerFrame;
    const float fade = light->flareFade;
    if (fade < kFlareCutoff) {
        return 1;
    }

    // With lighting on the lit colour is exactly the emissive one.
    D3DMATERIAL8 material{};
    const D3DCOLORVALUE& diffuse = light->light.Diffuse;
    material.Emissive = D3DCOLORVALUE{diffuse.r * fade, diffuse.g * fade, diffuse.b * fade, 0.0f};
    device->SetMaterial(&material);
    device->SetStreamSource(0, lightQuad, sizeof(MeshVertex));
    device->SetVertexShader(kMeshVertexFvf);
    D3DXMATRIX place;
    D3DXMatrixTranslation(&place, view.x, view.y, view.z);
    device->SetTransform(D3DTS_WORLD, &place);
    device->SetTexture(0, lightTexture.texture);
    device->SetTexture(1, nullptr);
    device->SetTexture(2, nullptr);
    device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2);
    return 1;
}

// A small glow square per live particle, in stored order, as bright as the share of its life it
// has left. Particle positions are world positions: the emitter node's own transform does not
// move them.
int Engine::drawParticles(SceneNode* node) {
    Emitter* emitter = node->emitter;
    if (!emitter) {
        return 1;
    }
    device->SetStreamSource(0, particleQuad, sizeof(MeshVertex));
    device->SetVertexShader(kMeshVertexFvf);
    device->SetTexture(0, particleTexture.texture);
    device->SetTexture(1, nullptr);
    device->SetTexture(2, nullptr);
    const uint32_t live =
        emitter->liveCount < emitter->capacity ? emitter->liveCount : emitter->capacity;
    // particleLife is 0 only for an emitter that never received parameters, and that one has no
    // live particles.
    const float life = static_cast<float>(emitter->particleLife);
    for (uint32_t i = 0; i < live; ++i) {
        const Particle& particle = emitter->particles[i];
        const float f = static_cast<float>(particle.life) / life;
        D3DMATERIAL8 material{};
        material.Diffuse = D3DCOLORVALUE{f, f, f, 0.0f};
        material.Ambient = D3DCOLORVALUE{f, f, f, 0.0f};
        material.Emissive = D3DCOLORVALUE{f, f, f, 0.0f};
        device->SetMaterial(&material);
        D3DXVECTOR3 view;
        D3DXVec3TransformCoord(&view, &particle.position, &viewMatrix);
        D3DXMATRIX place;
        D3DXMatrixTranslation(&place, view.x, view.y, view.z);
        device->SetTransform(D3DTS_WORLD, &place);
        device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2);
    }
    return 1;
}
