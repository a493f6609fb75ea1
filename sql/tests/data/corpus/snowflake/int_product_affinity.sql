with order_items as (
    select * from __ref('stg_shop__order_items')
),

baskets as (
    select distinct order_id, product_id
    from order_items
),

pairs as (
    select
        a.product_id as product_a,
        b.product_id as product_b,
        count(*) as together_count
    from baskets a
    join baskets b
        on a.order_id = b.order_id
        and a.product_id < b.product_id
    group by 1, 2
    having count(*) >= 5
),

product_counts as (
    select product_id, count(*) as order_count
    from baskets
    group by product_id
),

totals as (
    select count(distinct order_id) as total_orders from baskets
)

select
    p.product_a,
    p.product_b,
    p.together_count,
    p.together_count / t.total_orders as support,
    p.together_count / ca.order_count as confidence_a_to_b,
    p.together_count / cb.order_count as confidence_b_to_a,
    (p.together_count * t.total_orders) / (ca.order_count * cb.order_count) as lift,
    dense_rank() over (partition by p.product_a order by p.together_count desc) as rank_for_a
from pairs p
cross join totals t
join product_counts ca on ca.product_id = p.product_a
join product_counts cb on cb.product_id = p.product_b
qualify rank_for_a <= 10
