# Loads the exported scene in Godot 3 and checks it against the outline the
# scene shows: a point lies in some CollisionPolygon2D exactly when it lies
# inside an odd number of the Outline Polygon2D strokes (even-odd), on a
# fine grid, apart from points within 1e-9 of an edge. Prints one summary
# line and quits with status 0 when all agree, 1 otherwise.
extends SceneTree

func _init():
	var scene_path = ""
	for arg in OS.get_cmdline_args():
		if arg.begins_with("--scene="):
			scene_path = arg.substr(8, arg.length() - 8)
	var packed = load(scene_path)
	if packed == null:
		print("godot3 check: cannot load ", scene_path)
		quit(1)
		return
	var body = packed.instance()
	var pieces = []
	var strokes = []
	for child in body.get_children():
		if child is CollisionPolygon2D:
			pieces.append(child.polygon)
		elif child is Polygon2D:
			strokes.append(child.polygon)
	if pieces.size() == 0 or strokes.size() == 0:
		print("godot3 check: no pieces or no outline in ", scene_path)
		quit(1)
		return
	var lo = strokes[0][0]
	var hi = strokes[0][0]
	for s in strokes:
		for p in s:
			lo = Vector2(min(lo.x, p.x), min(lo.y, p.y))
			hi = Vector2(max(hi.x, p.x), max(hi.y, p.y))
	var compared = 0
	var inside = 0
	var disagreements = 0
	var y = lo.y - 1 + 0.13
	while y < hi.y + 1:
		var x = lo.x - 1 + 0.07
		while x < hi.x + 1:
			var p = Vector2(x, y)
			var near = false
			for s in strokes:
				for i in range(s.size()):
					var a = s[i]
					var b = s[(i + 1) % s.size()]
					if p.distance_to(Geometry.get_closest_point_to_segment_2d(p, a, b)) <= 1e-9:
						near = true
			if not near:
				var in_piece = false
				for piece in pieces:
					if Geometry.is_point_in_polygon(p, piece):
						in_piece = true
				var count = 0
				for s in strokes:
					if Geometry.is_point_in_polygon(p, s):
						count += 1
				var in_outline = count % 2 == 1
				if in_piece != in_outline:
					disagreements += 1
				if in_outline:
					inside += 1
				compared += 1
			x += 0.25
		y += 0.25
	print("godot3 check: ", pieces.size(), " pieces, ", compared, " points, ", inside, " inside, ", disagreements, " disagree")
	quit(0 if disagreements == 0 and inside > compared / 4 else 1)
