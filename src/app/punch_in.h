#pragma once
// The running punch-in. Its fields arrive with the punch-in itself; until
// then only its presence matters (edits are refused while one runs).
namespace korvane {

struct PunchInSession {};

}  // namespace korvane
