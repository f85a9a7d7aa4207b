-- The version of the demo's lesson scripts, as resource update 1.0.1 ships it.
return "1.0.1"
