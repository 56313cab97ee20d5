// CMeshModel: loading with materials and textures, the device copy across a reset, and the
// failures that must leave the model empty or partly filled but always releasable.
#include "mesh_model.h"

#include "test_device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class MeshModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp also skips the test body. dir is still empty then, and TearDown leaves
        // the disk alone.
        if (!test.device)
            GTEST_SKIP() << "no reference device";
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        dir = fs::temp_directory_path() / ("glow_mesh_model_test_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        if (!dir.empty())
            fs::remove_all(dir);
    }

    // A one-triangle mesh whose materials name the given textures ("" for none).
    std::string writeModel(const char* file, const std::vector<std::string>& textures)
    {
        std::string text = "xof 0303txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n";
        // The list holds the material count, one face index, and material 0 for that face. Further
        // materials are used by no face but must still be loaded.
        text += "MeshMaterialList { " + std::to_string(textures.size()) + "; 1; 0;;\n";
        for (std::size_t i = 0; i < textures.size(); ++i) {
            // The red value identifies the material: 0.1 for the first, 0.2 for the second.
            text += "Material { 0." + std::to_string(i + 1) + ";0;0;1;; 5; 0;0;0;; 0;0;0;;";
            if (!textures[i].empty())
                text += " TextureFilename { \"" + textures[i] + "\"; }";
            text += " }\n";
        }
        text += "} }\n";
        const std::string path = (dir / file).string();
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before its path is returned.
        std::ofstream(path) << text;
        return path;
    }

    // The device belongs to the fixture and so outlives the models, which are locals of the test
    // bodies.
    TestDevice test;
    fs::path dir;
};

TEST_F(MeshModelTest, UfoLoadsAndKeepsItsDataAcrossAResetCycle)
{
    CMeshModel model("CD3DFile_Mesh");
    // The name is relative, so the test must run in a folder that holds ufo.x and its hull
    // texture.
    ASSERT_EQ(model.loadFromFile(test.device, "ufo.x"), S_OK);
    ASSERT_EQ(model.materialCount, 5u);
    ASSERT_NE(model.materials, nullptr);
    ASSERT_NE(model.textures, nullptr);
    EXPECT_FLOAT_EQ(model.materials[3].Diffuse.r, 1.0f);
    EXPECT_NE(model.textures[0], nullptr) << "the hull names ufo_hull.png";
    for (DWORD i = 1; i < 5; ++i)
        EXPECT_EQ(model.textures[i], nullptr);
    DWORD subsets = 0;
    // Without a table to fill, the call only reports the number of subsets.
    model.systemMesh->GetAttributeTable(nullptr, &subsets);
    EXPECT_EQ(subsets, 5u);

    // Kept to show that a reset leaves the same array and the same texture object in place, not
    // merely equal ones.
    const D3DMATERIAL9* materials = model.materials;
    IDirect3DTexture9* hullTexture = model.textures[0];
    // The second round shows that a device mesh can be built again after a release and a reset.
    for (int cycle = 0; cycle < 2; ++cycle) {
        ASSERT_EQ(model.createDeviceMesh(test.device), S_OK);
        ASSERT_NE(model.deviceMesh, nullptr);
        IDirect3DVertexBuffer9* buffer = nullptr;
        model.deviceMesh->GetVertexBuffer(&buffer);
        D3DVERTEXBUFFER_DESC desc{};
        buffer->GetDesc(&desc);
        // GetVertexBuffer added a reference. While it is held, a buffer in the default pool would
        // make the reset below fail.
        buffer->Release();
        // Default pool memory does not survive a reset, which is why the device mesh is released
        // first and rebuilt from the system copy.
        EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
        EXPECT_EQ(model.deviceMesh->GetFVF(), model.systemMesh->GetFVF());
        DWORD deviceSubsets = 0;
        model.deviceMesh->GetAttributeTable(nullptr, &deviceSubsets);
        EXPECT_EQ(deviceSubsets, 5u);
        EXPECT_EQ(model.releaseDeviceMesh(), S_OK);
        EXPECT_EQ(model.deviceMesh, nullptr);
        EXPECT_EQ(test.reset(), S_OK);
        EXPECT_EQ(model.materials, materials);
        EXPECT_EQ(model.textures[0], hullTexture);
        EXPECT_EQ(model.materialCount, 5u);
    }
    EXPECT_EQ(model.releaseAll(), S_OK);
    EXPECT_EQ(model.systemMesh, nullptr);
    EXPECT_EQ(model.materials, nullptr);
    EXPECT_EQ(model.textures, nullptr);
    EXPECT_EQ(model.materialCount, 0u);
}

TEST_F(MeshModelTest, MaterialsWithoutTextureNamesGetAnAllNullTextureArray)
{
    CMeshModel model("plain");
    ASSERT_EQ(model.loadFromFile(test.device, writeModel("plain.x", {"", ""}).c_str()), S_OK);
    ASSERT_EQ(model.materialCount, 2u);
    // The array exists even when no material names a texture, so code that draws can index it for
    // each material.
    ASSERT_NE(model.textures, nullptr);
    EXPECT_EQ(model.textures[0], nullptr);
    EXPECT_EQ(model.textures[1], nullptr);
    EXPECT_FLOAT_EQ(model.materials[1].Diffuse.r, 0.2f);
}

TEST_F(MeshModelTest, TexturesThatFailLeaveOnlyTheirEntryEmpty)
{
    // This file exists but does not decode, unlike the first name in the list below, which is not
    // found at all.
    const std::string notImage = (dir / "notimage.png").string();
    std::ofstream(notImage) << "plain text";
    // A name of more than 259 characters whose first 259 name a real image: only the
    // truncation to 259 finds it.
    const std::size_t folderLength = 259 - (dir.string().size() + 1) - std::strlen("/t.png");
    const fs::path folder = dir / std::string(folderLength, 'a');
    fs::create_directories(folder);
    fs::copy_file("ufo_hull.png", folder / "t.png");
    const std::string exact = (folder / "t.png").string();
    ASSERT_EQ(exact.size(), 259u);

    CMeshModel model("textures");
    ASSERT_EQ(model.loadFromFile(test.device, writeModel("textures.x", {"nowhere_to_be_found.png", notImage,
                                                                        exact + ".beyond"}).c_str()),
              S_OK);
    ASSERT_EQ(model.materialCount, 3u);
    EXPECT_EQ(model.textures[0], nullptr);
    EXPECT_EQ(model.textures[1], nullptr);
    // The full name with ".beyond" does not exist, so a texture here proves the cut. It also shows
    // that two failures before it did not stop the loop.
    EXPECT_NE(model.textures[2], nullptr);
}

TEST_F(MeshModelTest, FailedLoadsReturnTheLoadersCodeAndReleaseCleanly)
{
    CMeshModel model("missing");
    EXPECT_EQ(model.loadFromFile(test.device, "no_such_model.x"), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(model.systemMesh, nullptr);
    EXPECT_EQ(model.releaseAll(), S_OK);

    const std::string broken = (dir / "broken.x").string();
    // The face refers to vertex 9 although the mesh has three vertices.
    std::ofstream(broken) << "xof 0303txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,9;; }\n";
    // The same model is used again after a failed load and a release, so neither may leave it
    // unusable.
    EXPECT_EQ(model.loadFromFile(test.device, broken.c_str()), D3DXERR_INVALIDDATA);
    EXPECT_EQ(model.systemMesh, nullptr);
    EXPECT_EQ(model.materialCount, 0u);
    EXPECT_EQ(model.releaseAll(), S_OK);
}

TEST_F(MeshModelTest, AnEmptyModelHasNoDeviceMeshAndReleasesTwice)
{
    std::string longName(600, 'n');
    CMeshModel model(longName.c_str());
    // 511 characters and a terminator remain of the 600 given.
    EXPECT_EQ(std::strlen(model.name), 511u);
    // There is no system mesh to copy from.
    EXPECT_EQ(model.createDeviceMesh(test.device), E_FAIL);
    EXPECT_EQ(model.deviceMesh, nullptr);
    // The second round finds everything already released and must still succeed.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(model.releaseDeviceMesh(), S_OK);
        EXPECT_EQ(model.releaseAll(), S_OK);
    }
}

}  // namespace
