// Textures and the texture cache.
//
// A Texture is a picture loaded once through the backend; the cache hands the
// same Texture to every sprite of the same file and can drop those no longer
// in use. Not an image editor: no pixels are kept in the core.
#pragma once

#include <map>
#include <set>
#include <string>

#include "engine/backend.h"
#include "engine/base.h"

namespace engine {

class Texture : public Ref {
  public:
    Texture(ImageInfo info, std::string path);
    ~Texture() override;

    TextureId getId() const { return m_info.id; }
    float getWidth() const { return static_cast<float>(m_info.width); }
    float getHeight() const { return static_cast<float>(m_info.height); }
    Size getSize() const { return {getWidth(), getHeight()}; }
    // The asset name it was loaded by ("" for rendered text).
    const std::string& getPath() const { return m_path; }

  private:
    ImageInfo m_info;
    std::string m_path;
};

class TextureCache {
  public:
    ~TextureCache();

    // The texture of an asset (relative name or full path), loaded on first use;
    // null, with one log line, when the file is missing or undecodable (a
    // broken file is not tried again until removeAllTextures).
    Texture* addImage(const std::string& filename);
    // Starts decoding a picture that will soon be needed, off the game's
    // thread where the backend can, without making its texture: addImage
    // then only makes the texture (waiting for the decode if it is not done).
    void prefetchImage(const std::string& filename);
    // True while a prefetched picture is still being decoded (addImage would wait).
    bool isImageDecoding(const std::string& filename) const;
    // Null when the file was never loaded (or was dropped).
    Texture* getTextureForKey(const std::string& filename) const;
    // Drops every texture that only the cache still holds.
    void removeUnusedTextures();
    void removeAllTextures();
    std::size_t getTextureCount() const { return m_textures.size(); }

  private:
    std::map<std::string, Texture*> m_textures;       // one reference each
    std::set<std::string> m_undecodable;              // names whose file the backend could not decode
    std::map<std::string, std::string> m_prefetched;  // name -> full path, decode asked, no texture yet
};

}  // namespace engine
