/*
 * Loads each image once per requested name and shares the resulting texture. A name may pass
 * through a prefetch, which starts the backend early and remembers the resolved path until
 * addImage takes over. Names that failed to decode are remembered and not tried again, whereas a
 * missing backend or an unresolved path leaves no mark, so a later request tries again.
 */
#include "engine/texture.h"

#include "engine/director.h"
#include "engine/files.h"
#include "engine/log.h"

namespace engine {

Texture::Texture(ImageInfo info, std::string path) : m_info(info), m_path(std::move(path)) {}

Texture::~Texture() {
    if (m_info.id == kNoTexture) return;
    if (Backend* backend = Director::getInstance()->getBackend()) backend->releaseTexture(m_info.id);
}

TextureCache::~TextureCache() {
    removeAllTextures();
}

Texture* TextureCache::addImage(const std::string& filename) {
    if (auto it = m_textures.find(filename); it != m_textures.end()) return it->second;
    if (m_undecodable.count(filename) != 0) return nullptr;  // said once already
    m_prefetched.erase(filename);  // the backend's loadImage takes the decoded picture
    Backend* backend = Director::getInstance()->getBackend();
    if (!backend) {
        logError("cannot load %s: no backend installed", filename.c_str());
        return nullptr;
    }
    const std::string path = FileUtils::getInstance()->fullPathForFilename(filename);
    if (path.empty()) return nullptr;  // the file utilities have said which asset is missing
    const ImageInfo info = backend->loadImage(path);
    if (info.id == kNoTexture) {
        // The backend has logged the file and why it could not be decoded.
        m_undecodable.insert(filename);
        return nullptr;
    }
    // The key is the name as requested, not the resolved path, so two names for one file make two
    // textures.
    auto* texture = new Texture(info, filename);
    m_textures.emplace(filename, texture);
    return texture;
}

void TextureCache::prefetchImage(const std::string& filename) {
    if (m_textures.count(filename) != 0 || m_undecodable.count(filename) != 0) return;
    if (m_prefetched.count(filename) != 0) return;
    Backend* backend = Director::getInstance()->getBackend();
    if (!backend) return;
    const std::string path = FileUtils::getInstance()->fullPathForFilename(filename);
    if (path.empty()) return;
    backend->prefetchImage(path);
    m_prefetched.emplace(filename, path);
}

bool TextureCache::isImageDecoding(const std::string& filename) const {
    // The entry goes once addImage is called, so false can mean never prefetched, already taken or
    // finished decoding.
    auto it = m_prefetched.find(filename);
    if (it == m_prefetched.end()) return false;
    const Backend* backend = Director::getInstance()->getBackend();
    return backend && !backend->isImageDecoded(it->second);
}

Texture* TextureCache::getTextureForKey(const std::string& filename) const {
    auto it = m_textures.find(filename);
    return it == m_textures.end() ? nullptr : it->second;
}

void TextureCache::removeUnusedTextures() {
    for (auto it = m_textures.begin(); it != m_textures.end();) {
        // A count of 1 is the cache's own reference: nobody else holds the texture.
        if (it->second->getReferenceCount() == 1) {
            it->second->release();
            it = m_textures.erase(it);
        } else {
            ++it;
        }
    }
}

void TextureCache::removeAllTextures() {
    // Gives up only the cache's references. Clearing the undecodable names as well lets those
    // files be tried again.
    for (auto& [name, texture] : m_textures) texture->release();
    m_textures.clear();
    m_undecodable.clear();
    m_prefetched.clear();
}

}  // namespace engine
