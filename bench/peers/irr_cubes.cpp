// The cubes benchmark (scenes/bench/cubes.json) as a plain Irrlicht 1.8 program, for comparing
// frame times on the same machine: 1000 lit, textured cubes of side 0.5 on a 40-column grid 30
// units ahead, one directional light, linear fog from 20 to 60, drawn in a window.
// Build and run: bench/peers/run_irr_cubes.sh (prints the same line as `dreadhouse run --stats`).

#include <irrlicht/irrlicht.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace irr;

int main(int argc, char** argv) {
    const u32 w = argc > 1 ? std::atoi(argv[1]) : 1280, h = argc > 2 ? std::atoi(argv[2]) : 720;
    const int frames = argc > 3 ? std::atoi(argv[3]) : 300;
    IrrlichtDevice* dev = createDevice(video::EDT_OPENGL, core::dimension2d<u32>(w, h), 24, false, false, false);
    if (!dev) return 1;
    video::IVideoDriver* drv = dev->getVideoDriver();
    scene::ISceneManager* smgr = dev->getSceneManager();
    // A procedural wood-like texture, as the benchmark scene's.
    video::IImage* img = drv->createImage(video::ECF_A8R8G8B8, core::dimension2d<u32>(128, 128));
    for (u32 y = 0; y < 128; ++y)
        for (u32 x = 0; x < 128; ++x) {
            const u32 v = 120 + (((x * 7 + (y * y) / 64) % 32) * 3);
            img->setPixel(x, y, video::SColor(255, v, v * 3 / 4, v / 2));
        }
    video::ITexture* tex = drv->addTexture("wood", img);
    img->drop();
    const video::SColor fog(255, 107, 112, 122);
    drv->setFog(fog, video::EFT_FOG_LINEAR, 20.f, 60.f, 0.f, true, false);
    smgr->setAmbientLight(video::SColorf(0.28f, 0.28f, 0.3f));
    scene::ILightSceneNode* sun = smgr->addLightSceneNode(0, core::vector3df(0, 0, 0), video::SColorf(1.1f, 1.05f, 0.99f), 100.f);
    video::SLight& l = sun->getLightData();
    l.Type = video::ELT_DIRECTIONAL;
    sun->setRotation(core::vector3df(35, 25, 0));
    for (int i = 0; i < 1000; ++i) {
        const int col = i % 40, row = i / 40;
        scene::IMeshSceneNode* c = smgr->addCubeSceneNode(0.5f, 0, -1,
            core::vector3df((col - 19.5f) * 0.85f, (12.0f - row) * 0.85f, 30.f));
        c->setMaterialTexture(0, tex);
        c->setMaterialFlag(video::EMF_FOG_ENABLE, true);
        c->setMaterialFlag(video::EMF_LIGHTING, true);
        c->getMaterial(0).DiffuseColor = video::SColor(255, 230, 217, 204);
    }
    scene::ICameraSceneNode* cam = smgr->addCameraSceneNode(0, core::vector3df(0, 0, 0), core::vector3df(0, 0, 30));
    cam->setFOV(60.f * core::DEGTORAD);
    cam->setAspectRatio(float(w) / float(h));
    cam->setNearValue(0.3f);
    cam->setFarValue(200.f);
    std::vector<double> ms;
    for (int f = 0; f < frames && dev->run(); ++f) {
        const auto t0 = std::chrono::steady_clock::now();
        drv->beginScene(true, true, fog);
        smgr->drawAll();
        drv->endScene();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    dev->drop();
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) return 1;
    std::printf("frames %zu, frame time median %.3f ms, p99 %.3f ms\n", ms.size(), ms[ms.size() / 2],
                ms[std::min(ms.size() - 1, ms.size() * 99 / 100)]);
    return 0;
}
