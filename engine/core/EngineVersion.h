#pragma once
// The engine's version text: the project version the build was made from ("0.1.0").
namespace engine {
const char* EngineVersion();
}
