#pragma once
// The engine's stream server admits the pages of the development server's
// port only. The bridge names its own port in the environment the engine it
// starts inherits, so its pages may open the engine's streams on any port.

namespace lumavane::bridge {

void admit_pages_of_port(unsigned short port);

}  // namespace lumavane::bridge
