with recursive employees as (
    select * from __ref('stg_hr__employees')
),

chain (employee_id, manager_id, full_name, depth, path) as (
    select employee_id, manager_id, full_name, 0, array[employee_id]
    from employees
    where manager_id is null
    union all
    select e.employee_id, e.manager_id, e.full_name, c.depth + 1, c.path || e.employee_id
    from employees e
    join chain c on e.manager_id = c.employee_id
    where not e.employee_id = any(c.path)
)

select
    employee_id,
    manager_id,
    full_name,
    depth,
    path,
    path[1] as root_employee_id,
    array_length(path, 1) as path_length,
    cardinality(path) - 1 as levels_below_root
from chain
